// The XML and HTML reader: elements by local name in document order, text with character data and
// CDATA, attributes, pages repaired as far as they go, and documents it refuses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/xml_document.h"

namespace platform::text {
namespace {

// Collects the text of each element in the given order, so one comparison checks both which
// elements were found and their sequence.
std::vector<std::string> texts(const std::vector<XmlElement>& elements) {
  std::vector<std::string> out;
  for (const auto& e : elements) out.push_back(e.text());
  return out;
}

TEST(XmlDocumentTest, ElementsInDocumentOrder) {
  const auto doc = XmlDocument::parse(
      "<?xml version=\"1.0\"?>\n<r xmlns:p=\"urn:x\"><p:v>1</p:v><g><v>2<b>3</b></v><v><![CDATA[<4>]]></v></g>"
      "<!-- <v>no</v> --><v>5&amp;&#54;</v></r>");
  EXPECT_EQ(doc.root().name(), "r");
  // The prefix is ignored, so p:v counts as a v, and text() joins the character data of nested
  // elements: 2<b>3</b> gives "23". The v inside the comment is no element, and &#54; is the digit
  // 6.
  EXPECT_EQ(texts(doc.elements("v")), (std::vector<std::string>{"1", "23", "<4>", "5&6"}));
  EXPECT_EQ(texts(doc.elements("r")), std::vector<std::string>{"123<4>5&6"});
  const auto g = doc.root().firstDescendant("g");
  ASSERT_TRUE(g);
  EXPECT_EQ(texts(g->descendants("v")), (std::vector<std::string>{"23", "<4>"}));
  EXPECT_TRUE(g->descendants("g").empty());  // not itself
  // The search only goes downwards, so the enclosing r is not found from g.
  EXPECT_FALSE(g->firstDescendant("r"));
  EXPECT_EQ(g->firstDescendant("b")->text(), "3");
}

TEST(XmlDocumentTest, DeclaredEntitiesStayUnexpanded) {
  const auto doc = XmlDocument::parse(
      "<!DOCTYPE r [<!ENTITY e \"<v>inside</v>\"><!ENTITY f SYSTEM \"file:///etc/hostname\">]><r>a&e;b&f;c</r>");
  // Both references vanish from the text, the internal one and the one naming a file, and neither
  // contributes elements.
  EXPECT_EQ(doc.root().text(), "abc");
  EXPECT_TRUE(doc.elements("v").empty());
}

TEST(XmlDocumentTest, AttributesAreTheirOwnTextOnly) {
  const auto doc = XmlDocument::parse(
      "<!DOCTYPE r [<!ENTITY e \"inside\">]><r a=\"x&amp;y\" b=\"&e;z\" empty=\"\"><v a=\"1\"/></r>");
  const XmlElement r = doc.root();
  EXPECT_EQ(r.attribute("a"), "x&y");
  EXPECT_EQ(r.attribute("b"), "z") << "a declared entity is passed over";
  EXPECT_EQ(r.attribute("empty"), "");
  EXPECT_FALSE(r.attribute("c"));
  // Attribute names are case-sensitive in XML; the HTML reader below finds CLASS under "class".
  EXPECT_FALSE(r.attribute("A"));
  EXPECT_EQ(doc.elements("v").at(0).attribute("a"), "1");
}

TEST(XmlDocumentTest, PagesAreReadAsHtml) {
  struct Case {
    const char* name;
    std::string page;
    std::vector<std::string> cells;  // the texts of every td, in document order
    std::vector<std::string> classes;  // their class attributes ("-": none)
  };
  // In the nested case the outer cell's text includes the inner table, giving "xin y", and the
  // next td start tag ends that cell although it was never closed. The degree sign in the
  // ISO-8859-1 page is UTF-8 and has to come through as the same two bytes, because the page's own
  // meta tag must not change the decoding.
  const Case cases[] = {
      {"names in any case", "<TABLE><TR><TD CLASS=Head>a</TD><Td>b</tD></TR></TABLE>", {"a", "b"}, {"Head", "-"}},
      {"cells inside cells, and markup left open",
       "<table><tr><td>x<table><tr><td>in</table> y<td><b>bold <i>and</b> more", {"xin y", "in", "bold and more"},
       {"-", "-", "-"}},
      {"character references read, comments and scripts' markup not cells",
       "<td>&amp;&lt;&#176;&nbsp;<!-- <td>no</td> --><script>var s = \"<td>\";</script></td>",
       {"&<\xC2\xB0\xC2\xA0var s = \"<td>\";"}, {"-"}},
      {"a character set the page names of itself is not followed",
       "<html><head><meta charset=\"ISO-8859-1\"></head><body><td>90\xC2\xB0</td></body></html>", {"90\xC2\xB0"},
       {"-"}},
      {"what comes after the end of the page", "<html><body><td>a</td></body></html><table><tr><td>late</td>",
       {"a", "late"}, {"-", "-"}},
      {"a page of a comment only", "<!-- nothing -->", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto doc = XmlDocument::parseHtml(c.page);
    const auto cells = doc.elements("td");
    std::vector<std::string> classes;
    // The "-" stands for a missing attribute, which an empty string could not tell from class="".
    for (const auto& cell : cells) classes.push_back(cell.attribute("class").value_or("-"));
    EXPECT_EQ(texts(cells), c.cells);
    EXPECT_EQ(classes, c.classes);
  }
}

TEST(XmlDocumentTest, PagesExpandNoEntityAndEmptyOnesFail) {
  const auto doc = XmlDocument::parseHtml(
      "<!DOCTYPE html [<!ENTITY f SYSTEM \"file:///etc/hostname\"><!ENTITY e \"inside\">]>"
      "<td title=\"&e;\">a&f;b&e;c</td>");
  const auto cells = doc.elements("td");
  ASSERT_EQ(cells.size(), 1u);
  // Only the absence of the entity's content is required; what the repaired page shows in place of
  // the reference is left open.
  EXPECT_EQ(cells[0].text().find("inside"), std::string::npos) << cells[0].text();
  EXPECT_EQ(cells[0].attribute("title").value_or("").find("inside"), std::string::npos);
  // An empty page throws, whereas the comment-only page above parses and simply has no cells.
  EXPECT_THROW(XmlDocument::parseHtml(""), XmlError);
}

TEST(XmlDocumentTest, WhatIsNotWellFormedFails) {
  // An undeclared entity is an error, in contrast to the declared ones above, which are dropped
  // quietly. Plain text without a root and two roots side by side are refused too.
  for (const std::string bad : {"", "<r>", "<r></s>", "text", "<r a=1/>", "<r>&undeclared;</r>", "<a/><b/>"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(XmlDocument::parse(bad), XmlError);
  }
  try {
    XmlDocument::parse("<r>\n\n<s></r>");
    // Reached only if parse returns without throwing.
    FAIL();
  } catch (const XmlError& e) {
    EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace platform::text
