// The XML reader: elements by local name in document order, text with character data and CDATA, and
// documents it refuses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/xml_document.h"

namespace platform::text {
namespace {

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
  EXPECT_EQ(texts(doc.elements("v")), (std::vector<std::string>{"1", "23", "<4>", "5&6"}));
  EXPECT_EQ(texts(doc.elements("r")), std::vector<std::string>{"123<4>5&6"});
  const auto g = doc.root().firstDescendant("g");
  ASSERT_TRUE(g);
  EXPECT_EQ(texts(g->descendants("v")), (std::vector<std::string>{"23", "<4>"}));
  EXPECT_TRUE(g->descendants("g").empty());  // not itself
  EXPECT_FALSE(g->firstDescendant("r"));
  EXPECT_EQ(g->firstDescendant("b")->text(), "3");
}

TEST(XmlDocumentTest, DeclaredEntitiesStayUnexpanded) {
  const auto doc = XmlDocument::parse(
      "<!DOCTYPE r [<!ENTITY e \"<v>inside</v>\"><!ENTITY f SYSTEM \"file:///etc/hostname\">]><r>a&e;b&f;c</r>");
  EXPECT_EQ(doc.root().text(), "abc");
  EXPECT_TRUE(doc.elements("v").empty());
}

TEST(XmlDocumentTest, WhatIsNotWellFormedFails) {
  for (const std::string bad : {"", "<r>", "<r></s>", "text", "<r a=1/>", "<r>&undeclared;</r>", "<a/><b/>"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(XmlDocument::parse(bad), XmlError);
  }
  try {
    XmlDocument::parse("<r>\n\n<s></r>");
    FAIL();
  } catch (const XmlError& e) {
    EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace platform::text
