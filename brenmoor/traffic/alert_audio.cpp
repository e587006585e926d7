/*
 * Checks and plays packaged clips through the embedder's message channel, and chains them into
 * sequences. playAudioSequence() sets up the list and a completer, playFlip() starts one clip with
 * a watchdog, and handleNextSeqAudio() starts the next clip or calls finish(). A generation number
 * ties each answer and each watchdog to its clip, so late ones are ignored. The sequence player
 * must be owned by a shared_ptr, because playFlip() calls shared_from_this().
 */
#include "brenmoor/traffic/alert_audio.h"

#include <glib.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/log/log.h"

namespace brenmoor {

namespace fs = std::filesystem;

namespace {

// What the channel's answer says: nothing for a result, else the error as text.
std::optional<std::string> channelError(const char* reply) {
  // Parsing without exceptions turns a null or malformed reply into a discarded value, which is no
  // object and so ends at the last return.
  const auto json = nlohmann::json::parse(reply ? reply : "", nullptr, false);
  // The key alone counts, so {"result":null} is a success.
  if (json.is_object() && json.contains("result")) return std::nullopt;
  if (json.is_object() && json.contains("error") && json["error"].is_object()) {
    const auto& e = json["error"];
    // Code "busy" with message "no device" gives "busy: no device"; if both are absent the text is
    // "error: ".
    return e.value("code", std::string("error")) + ": " + e.value("message", std::string());
  }
  return std::string("unreadable answer from the audio player");
}

// Takes the audio as a shared_ptr by value, so it outlives the wait even if the player is gone.
// Any filled cache ends the call, whatever names are asked for; a failed load leaves the cache as
// it was.
platform::Task<std::vector<std::string>> cacheClips(std::shared_ptr<ClipAudio> audio,
                                                   std::vector<std::string> fileNames) {
  if (!audio->loaded.empty()) co_return std::vector<std::string>{};
  auto loading = audio->load(std::move(fileNames));
  std::vector<std::string> keys = co_await loading;
  audio->loaded = keys;
  co_return keys;
}

}  // namespace

ChannelClipAudio::ChannelClipAudio(const BrenmoorEmbedderApi* api, std::string assetsDir)
    : api_(api), assetsDir_(std::move(assetsDir)) {}

platform::Task<std::vector<std::string>> ChannelClipAudio::load(std::vector<std::string> fileNames) {
  // The plug-in reads the files itself; here each one is checked to be there and hold something.
  const std::string prefix = "assets/";
  // The asset keys begin with "assets/", but assetsDir_ already stands for that folder, so the
  // prefix is cut: "data" gives data/audio/traffic_alerts/.
  const fs::path folder = fs::path(assetsDir_) / std::string(kClipFolder).substr(prefix.size());
  std::vector<std::string> keys;
  for (const auto& name : fileNames) {
    std::error_code ec;
    const fs::path file = folder / name;
    // The error_code overloads report trouble through ec instead of throwing. The first bad clip
    // fails the whole load, so no partial list of keys is returned.
    if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) == 0 || ec) {
      return platform::Task<std::vector<std::string>>::failure(
          std::make_exception_ptr(std::runtime_error("no packaged clip " + file.string())));
    }
    keys.push_back(std::string(kClipFolder) + name);
  }
  return platform::Task<std::vector<std::string>>::ready(std::move(keys));
}

platform::Task<void> ChannelClipAudio::play(std::string player, std::string asset) {
  if (api_ == nullptr || api_->invoke_method == nullptr) {
    return platform::Task<void>::failure(std::make_exception_ptr(std::runtime_error("no audio player")));
  }
  platform::Completer<void> done;
  const std::string args = nlohmann::json{{"asset", asset}, {"player", player}}.dump();
  // The embedder answers exactly once, from the main loop; the holder goes with the answer.
  api_->invoke_method(
      api_->binding, kChannel, "play", args.c_str(),
      [](const char* reply, void* data) {
        // Takes back ownership of the completer allocated for this call, so it is freed on both
        // outcomes.
        std::unique_ptr<platform::Completer<void>> holder(static_cast<platform::Completer<void>*>(data));
        if (auto error = channelError(reply)) {
          holder->fail(std::make_exception_ptr(std::runtime_error(*error)));
        } else {
          holder->complete();
        }
      },
      new platform::Completer<void>(done));
  return done.task();
}

AudioSequencePlayer::AudioSequencePlayer(std::shared_ptr<ClipAudio> audio, platform::Timers& timers)
    : audio_(std::move(audio)), timers_(timers) {}

platform::Task<std::vector<std::string>> AudioSequencePlayer::preCacheAudioAssets(std::vector<std::string> fileNames) {
  return cacheClips(audio_, std::move(fileNames));
}

platform::Task<void> AudioSequencePlayer::playAudioSequence(std::vector<std::string> fileNames) {
  // Both refusals come before any state changes, so a running sequence is not disturbed.
  if (sequenceCompleter_) {
    return platform::Task<void>::failure(std::make_exception_ptr(std::logic_error(kBusy)));
  }
  if (fileNames.empty()) {
    return platform::Task<void>::failure(std::make_exception_ptr(std::invalid_argument(kEmpty)));
  }
  sequence_ = std::move(fileNames);
  sequenceIndex_ = 0;
  sequenceCompleter_.emplace();
  // Taken before playFlip(), because a clip that fails at once can lead to finish(), which empties
  // sequenceCompleter_.
  auto task = sequenceCompleter_->task();
  playFlip();
  return task;
}

void AudioSequencePlayer::playFlip() {
  const std::string player = useSecondPlayer_ ? "B" : "A";
  const std::string asset = std::string(ClipAudio::kClipFolder) + sequence_[sequenceIndex_];
  ++sequenceIndex_;
  // The turn carries over between sequences: three clips play on A, B and A, and the next sequence
  // starts on B.
  useSecondPlayer_ = !useSecondPlayer_;
  const std::uint64_t generation = ++generation_;
  std::weak_ptr<AudioSequencePlayer> self = weak_from_this();
  // Armed before the clip's handler is attached; otherwise a handler that ran at once could start
  // the next clip and have its watchdog overwritten. The weak pointer keeps the timer from
  // prolonging the player's life.
  watchdog_ = timers_.after(kClipAnswerMs, [self, generation, asset] {
    auto me = self.lock();
    if (!me || me->generation_ != generation) return;
    me->finish(std::make_exception_ptr(std::runtime_error("no answer from the audio player for " + asset)));
  });
  auto clip = audio_->play(player, asset);
  // The player stays alive until its clip has answered, so a message still plays to its end when
  // the alerts stop meanwhile.
  clip.onDone([me = shared_from_this(), generation, clip] { me->handleNextSeqAudio(generation, clip); });
}

void AudioSequencePlayer::handleNextSeqAudio(std::uint64_t generation, const platform::Task<void>& clip) {
  if (generation != generation_ || !sequenceCompleter_) return;  // answered after the watchdog
  watchdog_.reset();
  // A failed clip ends the sequence, and the clips after it are not played.
  if (clip.failed()) {
    finish(clip.error());
  } else if (sequenceIndex_ < sequence_.size()) {
    playFlip();
  } else {
    finish(nullptr);
  }
}

void AudioSequencePlayer::finish(std::exception_ptr failure) {
  // Makes the current clip's number stale: if clip 4 times out, the count becomes 5 and a late
  // answer carrying 4 is dropped.
  ++generation_;
  watchdog_.reset();
  if (!sequenceCompleter_) return;
  // The completer is moved out and the member emptied before it is completed, so whoever is
  // waiting can start a new sequence straight away without getting kBusy.
  auto completer = std::move(*sequenceCompleter_);
  sequenceCompleter_.reset();
  if (failure) {
    completer.fail(failure);
  } else {
    completer.complete();
  }
}

}  // namespace brenmoor
