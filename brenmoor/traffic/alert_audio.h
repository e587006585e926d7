#pragma once
// How the spoken traffic alerts reach the speakers: the clips as the host's audio plug-in plays
// them, and a player that speaks a list of clips back to back on two players taking turns.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "embedder/app_api.h"
#include "platform/async/task.h"
#include "platform/time/timers.h"

namespace brenmoor {

// The packaged clips and the two players.
class ClipAudio {
 public:
  static constexpr const char* kClipFolder = "assets/audio/traffic_alerts/";

  virtual ~ClipAudio() = default;
  // Makes the named clips (file names in the clip folder) ready to play; their asset keys, in
  // order. Fails when one of them is missing.
  virtual platform::Task<std::vector<std::string>> load(std::vector<std::string> fileNames) = 0;
  // Plays one clip (an asset key) once on the named player; finishes when the clip is over, fails
  // when it cannot be played.
  virtual platform::Task<void> play(std::string player, std::string asset) = 0;

  // The clip cache: the asset keys loaded so far, shared by every sequence player over this audio.
  std::vector<std::string> loaded;
};

// The host's audio plug-in over its message channel "brenmoor/audio_player".
class ChannelClipAudio final : public ClipAudio {
 public:
  static constexpr const char* kChannel = "brenmoor/audio_player";

  // `api` is the embedder's table (kept for the life of the process); `assetsDir` the folder that
  // holds "audio/traffic_alerts/".
  ChannelClipAudio(const BrenmoorEmbedderApi* api, std::string assetsDir);

  platform::Task<std::vector<std::string>> load(std::vector<std::string> fileNames) override;
  platform::Task<void> play(std::string player, std::string asset) override;

 private:
  const BrenmoorEmbedderApi* api_;
  std::string assetsDir_;
};

// Plays a list of clips back to back: each clip starts when the one before has ended, the clips
// going to player "A" and "B" in turn. A clip that fails, or gets no answer within
// kClipAnswerMs, ends the sequence with that failure, so a silent player never holds the alerts.
class AudioSequencePlayer : public std::enable_shared_from_this<AudioSequencePlayer> {
 public:
  static constexpr std::int64_t kClipAnswerMs = 10000;
  static constexpr const char* kBusy = "Illegal state: audio sequence play currently in progress";
  static constexpr const char* kEmpty = "Invalid argument: audio sources list is empty";

  AudioSequencePlayer(std::shared_ptr<ClipAudio> audio, platform::Timers& timers);

  // Loads the clips into the clip cache of the audio when that holds none yet; the loaded asset
  // keys, or nothing when the cache was already filled.
  platform::Task<std::vector<std::string>> preCacheAudioAssets(std::vector<std::string> fileNames);
  // Finishes when the last clip has ended. Fails with kBusy while a sequence plays and with kEmpty
  // for an empty list.
  platform::Task<void> playAudioSequence(std::vector<std::string> fileNames);
  bool playing() const { return sequenceCompleter_.has_value(); }

 private:
  void playFlip();
  void handleNextSeqAudio(std::uint64_t generation, const platform::Task<void>& clip);
  void finish(std::exception_ptr failure);

  std::shared_ptr<ClipAudio> audio_;
  platform::Timers& timers_;
  bool useSecondPlayer_ = false;
  std::optional<platform::Completer<void>> sequenceCompleter_;
  std::vector<std::string> sequence_;
  std::size_t sequenceIndex_ = 0;
  std::uint64_t generation_ = 0;
  platform::TimerHandle watchdog_;
};

}  // namespace brenmoor
