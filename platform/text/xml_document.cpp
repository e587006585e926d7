#include "platform/text/xml_document.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <mutex>

#include "platform/text/number_text.h"

namespace platform::text {

namespace {

xmlNodePtr asNode(void* p) { return static_cast<xmlNodePtr>(p); }

bool named(xmlNodePtr node, std::string_view name) {
  return node->type == XML_ELEMENT_NODE && node->name &&
         std::string_view(reinterpret_cast<const char*>(node->name)) == name;
}

// The node after `node` in document order within the subtree of `top`, descending only into
// elements: an entity reference's children are the entity's own content, which is not followed.
// Iterative, so a deeply nested document cannot exhaust the stack.
xmlNodePtr nextInside(xmlNodePtr node, xmlNodePtr top) {
  if (node->type == XML_ELEMENT_NODE && node->children) return node->children;
  while (node != top) {
    if (node->next) return node->next;
    node = node->parent;
  }
  return nullptr;
}

template <typename Visit>
void walkBelow(xmlNodePtr top, Visit&& visit) {
  if (!top || top->type != XML_ELEMENT_NODE || !top->children) return;
  for (xmlNodePtr n = top->children; n; n = nextInside(n, top)) {
    if (!visit(n)) return;
  }
}

}  // namespace

std::vector<XmlElement> XmlElement::descendants(std::string_view name) const {
  std::vector<XmlElement> out;
  walkBelow(asNode(node_), [&](xmlNodePtr n) {
    if (named(n, name)) out.push_back(XmlElement(n));
    return true;
  });
  return out;
}

std::optional<XmlElement> XmlElement::firstDescendant(std::string_view name) const {
  std::optional<XmlElement> found;
  walkBelow(asNode(node_), [&](xmlNodePtr n) {
    if (!named(n, name)) return true;
    found = XmlElement(n);
    return false;
  });
  return found;
}

std::string XmlElement::text() const {
  std::string out;
  walkBelow(asNode(node_), [&](xmlNodePtr n) {
    if ((n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) && n->content) {
      out += reinterpret_cast<const char*>(n->content);
    }
    return true;
  });
  return out;
}

std::string XmlElement::name() const {
  const xmlNodePtr n = asNode(node_);
  return n->name ? std::string(reinterpret_cast<const char*>(n->name)) : std::string();
}

std::optional<std::string> XmlElement::attribute(std::string_view name) const {
  for (xmlAttrPtr a = asNode(node_)->properties; a; a = a->next) {
    if (!a->name || std::string_view(reinterpret_cast<const char*>(a->name)) != name) continue;
    // Only the value's own text: a reference to a declared entity is passed over, as in text().
    std::string out;
    for (xmlNodePtr n = a->children; n; n = n->next) {
      if (n->type == XML_TEXT_NODE && n->content) out += reinterpret_cast<const char*>(n->content);
    }
    return out;
  }
  return std::nullopt;
}

void XmlDocument::Free::operator()(void* doc) const { xmlFreeDoc(static_cast<xmlDocPtr>(doc)); }

namespace {

void initializeParser(std::string_view bytes) {
  static std::once_flag initialized;
  std::call_once(initialized, [] { xmlInitParser(); });
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) throw XmlError("the document is too large to read");
}

}  // namespace

XmlDocument XmlDocument::parse(std::string_view utf8) {
  initializeParser(utf8);

  const std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> context(xmlNewParserCtxt(), xmlFreeParserCtxt);
  if (!context) throw XmlError("no memory for the XML reader");
  // No network, no DTD loading, no entity substitution (XML_PARSE_NOENT stays off), no huge-document
  // mode; errors come back here rather than on the standard error stream.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  xmlDocPtr doc =
      xmlCtxtReadMemory(context.get(), utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8", options);
  if (!doc) {
    const xmlError* error = xmlCtxtGetLastError(context.get());
    std::string message = error && error->message ? error->message : "not well-formed";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    if (error && error->line > 0) message += " (line " + intToText(error->line) + ")";
    throw XmlError("not XML: " + message);
  }
  return XmlDocument(doc);
}

XmlDocument XmlDocument::parseHtml(std::string_view utf8) {
  initializeParser(utf8);
  // No network, no entity substitution (HTML_PARSE_NOENT stays off), no DTD loading; broken markup
  // is repaired as far as it goes, and the parser's complaints about it are not printed.
  const int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;
  xmlDocPtr doc = htmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8", options);
  if (!doc) throw XmlError(utf8.empty() ? "not HTML: the page is empty" : "not HTML: nothing could be read");
  return XmlDocument(doc);
}

std::vector<XmlElement> XmlDocument::elements(std::string_view name) const {
  std::vector<XmlElement> out;
  // The top level holds one element in XML; the HTML reader can leave more beside the first.
  for (xmlNodePtr top = static_cast<xmlDocPtr>(doc_.get())->children; top; top = top->next) {
    if (top->type != XML_ELEMENT_NODE) continue;
    const XmlElement element(top);
    if (named(top, name)) out.push_back(element);
    for (const XmlElement& e : element.descendants(name)) out.push_back(e);
  }
  return out;
}

XmlElement XmlDocument::root() const {
  xmlNodePtr root = xmlDocGetRootElement(static_cast<xmlDocPtr>(doc_.get()));
  if (!root) throw XmlError("the document has no root element");
  return XmlElement(root);
}

}  // namespace platform::text
