#pragma once
// Reading XML, and HTML pages, that come from outside. The reader never touches the network, loads
// no DTD and expands no entity: a reference to an entity the document declares itself stays a
// reference, and text() and attribute() pass over it, so neither a file on this machine nor a chain
// of nested entities can end up in what is read. The parser's default size and depth limits stay in
// force.
//
// Elements are plain handles into their document and are valid while it lives.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

class XmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class XmlElement {
 public:
  // Every element below this one (not itself) whose local name is `name`, in document order.
  std::vector<XmlElement> descendants(std::string_view name) const;
  // The first of them in document order, if any.
  std::optional<XmlElement> firstDescendant(std::string_view name) const;
  // The text of everything inside, character data and CDATA sections joined in document order.
  std::string text() const;
  // The local name.
  std::string name() const;
  // The text of the attribute whose local name is `name`; none when the element has no such attribute.
  std::optional<std::string> attribute(std::string_view name) const;

 private:
  friend class XmlDocument;
  explicit XmlElement(void* node) : node_(node) {}
  void* node_;
};

class XmlDocument {
 public:
  // Reads a whole document whose bytes are UTF-8 (an encoding its prolog names is not followed).
  // Throws XmlError with the parser's message for anything that is not well-formed.
  static XmlDocument parse(std::string_view utf8);
  // Reads an HTML page whose bytes are UTF-8 (a character set the page names of itself is not
  // followed). Broken markup is read as far as it goes; the names of elements and attributes come
  // out in lower case. Throws XmlError only when nothing at all can be read.
  static XmlDocument parseHtml(std::string_view utf8);

  XmlElement root() const;
  // Every element of the document whose local name is `name`, in document order: the root and what
  // is below it, and for a page read as HTML any element its repair put beside the root.
  std::vector<XmlElement> elements(std::string_view name) const;

 private:
  struct Free {
    void operator()(void* doc) const;
  };
  explicit XmlDocument(void* doc) : doc_(doc) {}
  std::unique_ptr<void, Free> doc_;
};

}  // namespace platform::text
