#include "core/XmlFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class XmlFileTest : public ::testing::Test {
protected:
    std::string PathOf(const std::string& AName) const { return (FFolder / AName).string(); }

    static std::string ReadAll(const std::string& APath) {
        std::ifstream file(APath, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    static void WriteAll(const std::string& APath, const std::string& AText) {
        std::ofstream file(APath, std::ios::binary);
        file << AText;
    }

    testsupport::TTempFolder FScratch{"plinthar-xml"};
    const fs::path FFolder = FScratch.Path();
};

TEST_F(XmlFileTest, SavesDeclarationIndentationAndEveryAttributeInOrder) {
    pugi::xml_document document;
    pugi::xml_node root = NewXmlDocument(document, "Root");
    pugi::xml_node item = root.append_child("Item");
    AddXmlAttribute(item, "Zed", "z");
    AddXmlAttribute(item, "Empty", "");
    AddXmlAttribute(item, "Id", int64_t{3221225487});
    AddXmlAttribute(item, "Negative", int64_t{-1});
    root.append_child("Item").append_child("Inner");
    ReplaceXmlFile(document, PathOf("out.xml"));

    EXPECT_EQ(ReadAll(PathOf("out.xml")),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<Root>\n"
              "  <Item Zed=\"z\" Empty=\"\" Id=\"3221225487\" Negative=\"-1\" />\n"
              "  <Item>\n"
              "    <Inner />\n"
              "  </Item>\n"
              "</Root>\n");
}

TEST_F(XmlFileTest, AttributeTextSurvivesSaveAndLoad) {
    // U+FFFD and U+10FFFF are the last characters below the refused U+FFFE and beyond.
    const std::string awkward =
        "a<b & \"c\" 'd' > caf\xC3\xA9 \xF0\x9F\x98\x80\tline\nnext\r \xEF\xBF\xBD\xF4\x8F\xBF\xBF";
    pugi::xml_document document;
    AddXmlAttribute(NewXmlDocument(document, "Root").append_child("Item"), "Text", awkward);
    ReplaceXmlFile(document, PathOf("round.xml"));

    pugi::xml_document loaded;
    LoadXmlFromFile(loaded, PathOf("round.xml"));
    const pugi::xml_node item = loaded.document_element().first_child();
    EXPECT_EQ(XmlAttributeText(item, "Text"), awkward);
    EXPECT_EQ(XmlAttributeText(item, "Missing"), std::nullopt);
}

TEST_F(XmlFileTest, SavingReplacesAnExistingFile) {
    WriteAll(PathOf("old.xml"), std::string(10000, 'x'));
    pugi::xml_document document;
    NewXmlDocument(document, "R");
    ReplaceXmlFile(document, PathOf("old.xml"));
    EXPECT_EQ(ReadAll(PathOf("old.xml")), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<R />\n");
}

TEST_F(XmlFileTest, FilesThatCannotBeOpenedOrCreatedNameTheFullPathAndTheSystemError) {
    pugi::xml_document document;
    const std::string missing = PathOf("missing.xml");
    try {
        LoadXmlFromFile(document, missing);
        ADD_FAILURE();
    } catch (const EFileStreamError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + missing + "\". No such file or directory");
    }

    NewXmlDocument(document, "R");
    const std::string nowhere = PathOf("no/such/folder.xml");
    try {
        ReplaceXmlFile(document, nowhere);
        ADD_FAILURE();
    } catch (const EFileStreamError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + nowhere + "\". No such file or directory");
    }

    try {
        LoadXmlFromFile(document, FFolder.string());
        ADD_FAILURE();
    } catch (const EFileStreamError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + FFolder.string() + "\". Is a directory");
    }

    // A relative name is reported by its full path.
    const fs::path previous = fs::current_path();
    fs::current_path(FFolder);
    try {
        LoadXmlFromFile(document, "sub/../gone.xml");
        ADD_FAILURE();
    } catch (const EFileStreamError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + PathOf("gone.xml") + "\". No such file or directory");
    }
    fs::current_path(previous);
}

// A file that does not parse is named with the line and column (in characters) of its fault.
TEST_F(XmlFileTest, DocumentsThatDoNotParseNameTheFileLineAndColumn) {
    struct TCase {
        std::string Text;
        int Line, Column;
        std::string Description;
    };
    const TCase cases[] = {
        {"<a><b></a>", 1, 9, "Start-end tags mismatch"},
        {"", 1, 1, "No document element found"},
        {"<?xml version=\"1.0\"?>", 1, 22, "No document element found"},
        {"<a x=\"1></a>", 1, 7, "Error parsing element attribute"},
        {"<?xml version=\"1.0\"?>\n<R>\n  <a>\n  </b>\n</R>\n", 4, 5, "Start-end tags mismatch"},
        {"<R>\r\n <a A=\"caf\xC3\xA9\" B=\"1<2\"/>\r\n</R>", 2, 18, "Unescaped '<' not allowed in attributes values"},
    };
    const std::string file = PathOf("bad.xml");
    for (const auto& c : cases) {
        WriteAll(file, c.Text);
        pugi::xml_document document;
        NewXmlDocument(document, "Kept");
        try {
            LoadXmlFromFile(document, file);
            ADD_FAILURE() << c.Text;
        } catch (const EXmlParseError& e) {
            EXPECT_EQ(std::string(e.what()), "XML parse error in \"" + file + "\" at line " + std::to_string(c.Line) +
                                                 ", column " + std::to_string(c.Column) + ": " + c.Description)
                << c.Text;
            EXPECT_EQ(e.Line(), c.Line) << c.Text;
            EXPECT_FALSE(document.document_element()) << "a failed load leaves the document empty";
        }
    }
}

// Faults pugixml lets through are found all the same, with the common checkers'
// descriptions; a stream has no name to give.
TEST_F(XmlFileTest, DocumentsThatAreNotWellFormedDoNotLoad) {
    struct TCase {
        std::string Text;
        std::ptrdiff_t Offset;
        std::string Description;
    };
    const TCase cases[] = {
        {"<a/><b/>", 4, "Extra content at the end of the document"},
        {"<a/>text", 4, "Extra content at the end of the document"},
        {"text<a/>", 0, "Start tag expected, '<' not found"},
        {"<a/><?xml version=\"1.0\"?>", 4, "XML declaration allowed only at the start of the document"},
        {"<a x=\"1\" x=\"2\"/>", 14, "Attribute x redefined"},
        {"<a>&bogus;</a>", 10, "Entity 'bogus' not defined"},
        {"<a x=\"&bogus;\"/>", 13, "Entity 'bogus' not defined"},
        {"<a>a & b</a>", 6, "xmlParseEntityRef: no name"},
        {"<a>&#xD800;</a>", 11, "xmlParseCharRef: invalid xmlChar value 55296"},
        {"<a>&#12a;</a>", 7, "xmlParseCharRef: invalid decimal value"},
        // U+0000 would end the value there: "before&#0;after" would read as "before".
        {"<a x=\"before&#0;after\"/>", 16, "xmlParseCharRef: invalid xmlChar value 0"},
        {"<a>before&#x0;after</a>", 14, "xmlParseCharRef: invalid xmlChar value 0"},
        {"<a x=\"&#x00000;\"/>", 15, "xmlParseCharRef: invalid xmlChar value 0"},
        {"<a>]]></a>", 3, "Sequence ']]>' not allowed in content"},
        {"<a x=\"1<2\"/>", 7, "Unescaped '<' not allowed in attributes values"},
        {"<x:a/>", 4, "Namespace prefix x on a is not defined"},
        {"<a x:b=\"1\"/>", 8, "Namespace prefix x for b on a is not defined"},
        {"<a>\x01</a>", 3, "Char 0x1 out of allowed range"},
        {std::string("<a/>\0", 5), 4, "Char 0x0 out of allowed range"},
        {"<a>\xEF\xBF\xBF</a>", 3, "Char 0xFFFF out of allowed range"},
        {"<a x=\"caf\xE9\"/>", 9, "Input is not proper UTF-8, indicate encoding !"},
        {"<?xml version=\"1.0\" encoding=\"no-such-set\"?><a/>", 30, "Unsupported encoding no-such-set"},
    };
    for (const auto& c : cases) {
        std::istringstream stream(c.Text);
        pugi::xml_document document;
        NewXmlDocument(document, "Kept");
        try {
            LoadXmlFromStream(document, stream);
            ADD_FAILURE() << c.Text;
        } catch (const EXmlParseError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "XML parse error at line 1, column " + std::to_string(c.Offset + 1) + ": " + c.Description)
                << c.Text;
            EXPECT_EQ(e.Offset(), c.Offset) << c.Text;
            EXPECT_FALSE(document.document_element()) << "a failed load leaves the document empty";
        }
    }
}

// What XML allows pugixml to read is read as XML reads it: references decoded, line ends
// made line feeds, blanks in attribute values made spaces. Comments and processing
// instructions are left out, so that no reader takes them for records.
TEST_F(XmlFileTest, ValuesAreReadAsXmlDecodesThem) {
    std::istringstream stream(
        "<!DOCTYPE R [<!ELEMENT R ANY>]>\r\n"
        "<R A=\"&lt;&gt;&amp;&apos;&quot;&#233;&#x20AC;&#x1F600;\" B='a\tb\r\nc\"'>"
        "t\r\nu&amp;<![CDATA[&amp;\r\n]]><!-- a comment --><?pi data?><E/></R><?pi after?>");
    pugi::xml_document document;
    LoadXmlFromStream(document, stream);
    const pugi::xml_node root = document.document_element();
    EXPECT_EQ(XmlAttributeText(root, "A"), "<>&'\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(XmlAttributeText(root, "B"), "a b c\"");
    EXPECT_STREQ(root.first_child().value(), "t\nu&");
    EXPECT_STREQ(root.first_child().next_sibling().value(), "&amp;\n");
    EXPECT_STREQ(root.last_child().name(), "E");
    EXPECT_EQ(std::distance(root.children().begin(), root.children().end()), 3);
    for (const pugi::xml_node node : document.children())
        EXPECT_TRUE(node.type() == pugi::node_doctype || node == root) << node.type();
}

// Entities are not read: a DOCTYPE that declares one, or an attribute list (whose defaults
// would be supplied), or refers to a parameter entity, is refused with the reason, rather
// than its references taken as text or its defaults left out. Only a declaration counts:
// one inside a comment or inside another entity's value leaves the reference undefined.
TEST_F(XmlFileTest, DeclaredEntitiesAndAttributeListsAreRefused) {
    const std::pair<std::string, std::string> cases[] = {
        {"<!DOCTYPE EventLogMessages [<!ENTITY co \"ACME Corp\">]>\n"
         "<EventLogMessages><EventLogMessage LogMessage=\"Login at &co;\"/></EventLogMessages>",
         "line 1, column 29: Entity co is declared in the DOCTYPE; a document that declares entities is not read"},
        {"<!DOCTYPE R [\n  <!ENTITY % p \"x\">\n]><R/>",
         "line 2, column 3: Parameter entity p is declared in the DOCTYPE; a document that declares entities is not "
         "read"},
        {"<!DOCTYPE R [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><R>&e;</R>",
         "line 1, column 14: Entity e is declared in the DOCTYPE; a document that declares entities is not read"},
        {"<!DOCTYPE R [<!ATTLIST E LogMessage CDATA \"default\">]><R><E/></R>",
         "line 1, column 14: Attributes of E are declared in the DOCTYPE; a document that declares attribute lists "
         "is not read"},
        {"<!DOCTYPE R [%p;]><R/>",
         "line 1, column 14: Parameter entity %p; is referred to in the DOCTYPE; parameter entities are not read"},
        {"<!DOCTYPE R [<!-- <!ENTITY x \"y\"> -->]>\n<R A=\"&x;\"/>", "line 2, column 10: Entity 'x' not defined"},
        {"<!DOCTYPE R SYSTEM \"r.dtd\">\n<R>&x;</R>", "line 2, column 7: Entity 'x' not defined"},
    };
    for (const auto& [text, message] : cases) {
        std::istringstream stream(text);
        pugi::xml_document document;
        try {
            LoadXmlFromStream(document, stream);
            ADD_FAILURE() << text;
        } catch (const EXmlParseError& e) {
            EXPECT_EQ(std::string(e.what()), "XML parse error at " + message) << text;
        }
    }
}

// A document whose prologue, names or namespaces XML does not allow is refused, each
// where its fault stands.
TEST_F(XmlFileTest, DocumentsOfAMalformedPrologueNameOrNamespaceDoNotLoad) {
    struct TCase {
        std::string Text;
        std::ptrdiff_t Offset;
        std::string Description;
    };
    const TCase cases[] = {
        // The declaration: first in the document, of its own form.
        {" <?xml version=\"1.0\"?><a/>", 1, "XML declaration allowed only at the start of the document"},
        {"<!-- c --><?xml version=\"1.0\"?><a/>", 10, "XML declaration allowed only at the start of the document"},
        {"<?pi x?><?xml version=\"1.0\"?><a/>", 8, "XML declaration allowed only at the start of the document"},
        {"<a><?xml version=\"1.0\"?></a>", 3, "XML declaration allowed only at the start of the document"},
        {"<?xml version=\"2.0\"?><a/>", 15, "Unsupported XML version 2.0"},
        {"<?xml version=\"1\"?><a/>", 15, "Unsupported XML version 1"},
        {"<?xml?><a/>", 5, "Malformed XML declaration: version expected"},
        {"<?xml encoding=\"UTF-8\"?><a/>", 6, "Malformed XML declaration: version expected"},
        {"<?xml version=\"1.0\" standalone=\"maybe\"?><a/>", 32, "standalone accepts only 'yes' or 'no', not maybe"},
        {"<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-8\"?><a/>", 37,
         "Malformed XML declaration: '?>' expected"},
        {"<?xml version=\"1.0\"encoding=\"UTF-8\"?><a/>", 19, "Malformed XML declaration: '?>' expected"},
        {"<?xml version=\"1.0\" encoding=\"8bit\"?><a/>", 30, "Invalid XML encoding name 8bit"},
        {"<?xml version='1.0\"?><a/>", 14, "Unfinished version in the XML declaration"},
        // Processing instructions and comments.
        {"<?XML version=\"1.0\"?><a/>", 2, "Processing instruction target XML is reserved"},
        {"<a><?xMl x?></a>", 5, "Processing instruction target xMl is reserved"},
        {"<a/><?Xml?>", 6, "Processing instruction target Xml is reserved"},
        {"<a><!-- a -- b --></a>", 10, "Double hyphen within comment"},
        {"<a><!-- a ---></a>", 10, "Double hyphen within comment"},
        // The DOCTYPE: one, before the root, of its own form.
        {"<!DOCTYPE a><!DOCTYPE b><a/>", 22, "A document has one DOCTYPE only"},
        {"<!DOCTYPEa><a/>", 9, "Space required after '<!DOCTYPE'"},
        {"<!DOCTYPE a SYSTEM><a/>", 18, "Space required after SYSTEM"},
        {"<!DOCTYPE a PUBLIC \"{x}\" \"a.dtd\"><a/>", 20, "Invalid character in a public identifier"},
        {"<!DOCTYPE a junk><a/>", 12, "DOCTYPE improperly terminated"},
        {"<!DOCTYPE a [<!ELEMENT a (#PCDATA>]><a/>", 33, "Invalid character in a content model"},
        {"<!DOCTYPE a [<!ELEMENTa ANY>]><a/>", 22, "Space required after <!ELEMENT"},
        {"<!DOCTYPE a [<!NOTATION n>]><a/>", 25, "Space required after the notation name"},
        {"<!DOCTYPE a [<!-- x -- y -->]><a/>", 20, "Double hyphen within comment"},
        {"<!DOCTYPE a [<?xml version=\"1.0\"?>]><a/>", 15, "Processing instruction target xml is reserved"},
        {"<!DOCTYPE a [<![INCLUDE[<!ELEMENT a ANY>]]>]><a/>", 13, "Malformed declaration in the DOCTYPE"},
        {"<!DOCTYPE \xC3\x97><a/>", 10, "Name expected in the DOCTYPE"},
        // Names: XML names, with at most one colon, between a prefix and a local name.
        {"<a\xC3\x97"
         "b/>",
         1,
         "Element name \"a\xC3\x97"
         "b\" is not an XML name"},
        {"<a b\xC2\xB7=\"1\" \xC2\xB7"
         "b=\"2\"/>",
         11,
         "Attribute name \"\xC2\xB7"
         "b\" is not an XML name"},
        {"<a :=\"1\"/>", 3,
         "Attribute name \":\" is not a qualified name: a colon may only join a prefix to a local name"},
        {"<a:b:c xmlns:a=\"u\"/>", 1,
         "Element name \"a:b:c\" is not a qualified name: a colon may only join a prefix to a local name"},
        {"<a p:=\"1\"/>", 3,
         "Attribute name \"p:\" is not a qualified name: a colon may only join a prefix to a local name"},
        // Namespaces: bound before use, never undeclared, reserved names kept.
        {"<a xmlns:p=\"\"/>", 3, "xmlns:p is empty: a namespace prefix cannot be undeclared"},
        {"<a xmlns:p=\"u\" xmlns:q=\"u\" p:x=\"1\" q:x=\"2\"/>", 42,
         "Attribute q:x redefined: p:x names it too, both prefixes standing for u"},
        {"<a xmlns:xmlns=\"u\"/>", 3, "The prefix xmlns is bound by XML itself and cannot be declared"},
        {"<a xmlns:xml=\"u\"/>", 3, "The prefix xml can be bound to http://www.w3.org/XML/1998/namespace only"},
        {"<a xmlns:p=\"http://www.w3.org/2000/xmlns/\"/>", 3,
         "The namespace http://www.w3.org/2000/xmlns/ is reserved and cannot be bound to p"},
        {"<xmlns:a/>", 1, "Element name xmlns:a uses the reserved prefix xmlns"},
        // A binding holds in the element that makes it and what it holds, no further.
        {"<r><a xmlns:p=\"u\"/><p:b/></r>", 23, "Namespace prefix p on b is not defined"},
        {"<r><a xmlns:p=\"u\"><b/></a><c p:x=\"1\"/></r>", 34, "Namespace prefix p for x on c is not defined"},
    };
    for (const auto& c : cases) {
        std::istringstream stream(c.Text);
        pugi::xml_document document;
        try {
            LoadXmlFromStream(document, stream);
            ADD_FAILURE() << c.Text;
        } catch (const EXmlParseError& e) {
            EXPECT_EQ(e.Description(), c.Description) << c.Text;
            EXPECT_EQ(e.Offset(), c.Offset) << c.Text;
        }
    }
}

// What XML and its namespaces allow loads, however unusual: the checks above refuse
// nothing well-formed.
TEST_F(XmlFileTest, WellFormedDocumentsLoad) {
    const std::string documents[] = {
        "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n<a/>",
        "<?xml version = \"1.0\"  encoding = \"utf-8\"?><a/>",
        "<?xml version=\"1.1\" standalone=\"no\"?><a/>",
        "<?xml version=\"1.0\"?>\n<!-- c - d -->\n<?pi data?>\n<!DOCTYPE a SYSTEM \"a.dtd\">\n<!---->\n<a/>\n<?pi?>",
        "<!DOCTYPE a PUBLIC \"-//A//DTD a 1.0//EN\" 'http://x/a.dtd' [\n"
        "  <!ELEMENT a (b|c)*>  <!ELEMENT b (#PCDATA|c)*>  <!ELEMENT c EMPTY>  <!ELEMENT d ANY>\n"
        "  <!ELEMENT e (b,(c|d)?,b+)>  <!NOTATION n PUBLIC \"pub\">  <!NOTATION m SYSTEM \"sys\">\n"
        "  <!-- a comment ] > -->  <?pi in subset?>\n]>\n<a/>",
        "<!DOCTYPE a[]><a/>",
        "<a xmlns=\"urn:d\" xmlns:p=\"urn:p\" p:x=\"1\" x=\"2\" xml:lang=\"en\"><p:b xmlns:p=\"urn:q\" p:x=\"3\"/>"
        "<c xmlns=\"\"/></a>",
        "<a xmlns:p=\"u\" xmlns:q=\"v\" p:x=\"1\" q:x=\"2\"/>",
        "<a xmlns:p=\"u\"><b xmlns:p=\"v\" xmlns:q=\"u\" p:x=\"1\" q:x=\"2\"/></a>",
        "<a xmlns:xml=\"http://www.w3.org/XML/1998/namespace\" xml:space=\"preserve\"/>",
        "<caf\xC3\xA9 \xE6\x97\xA5=\"1\" _a.b-c\xC2\xB7"
        "d=\"2\"><\xF0\x90\x80\x80/></caf\xC3\xA9>",
        "<a><![CDATA[<!-- not -- a comment --> <?xml ?>]]>t<!--c--></a>",
        "<?xml-stylesheet href=\"a.xsl\" type=\"text/xsl\"?><a/>",
        "<?xmlfoo?><a/>",
    };
    for (const std::string& text : documents) {
        std::istringstream stream(text);
        pugi::xml_document document;
        EXPECT_NO_THROW(LoadXmlFromStream(document, stream)) << text;
    }
}

// Bindings are kept in scope as the reader goes, not looked up in every ancestor: a
// deep document of prefixed names loads (before, 40,000 levels took many seconds).
TEST_F(XmlFileTest, DeeplyNestedPrefixedNamesLoad) {
    constexpr int kDepth = 40'000;
    std::string text = "<r xmlns:p=\"u\">";
    for (int i = 0; i < kDepth; ++i) text += "<p:a p:x=\"1\">";
    for (int i = 0; i < kDepth; ++i) text += "</p:a>";
    text += "</r>";
    std::istringstream stream(text);
    pugi::xml_document document;
    LoadXmlFromStream(document, stream);
    EXPECT_STREQ(document.document_element().first_child().name(), "p:a");
}

// What no saved file would carry back is refused when the attribute is added, so no
// document that loads wrongly, or not at all, is ever written.
TEST_F(XmlFileTest, ValuesNoFileCarriesBackAreRefused) {
    const std::pair<std::string, std::string> cases[] = {
        {std::string("A\0B", 3), "Text holds U+0000, which an XML file cannot carry"},
        {"x\xEF\xBF\xBE", "Text holds U+FFFE, which an XML file cannot carry"},
        {"\xEF\xBF\xBFx", "Text holds U+FFFF, which an XML file cannot carry"},
        {"\xED\xA0\x80", "Text holds byte 0xED, which an XML file cannot carry"},  // a UTF-16 surrogate
        {"\xC0\xAF", "Text holds byte 0xC0, which an XML file cannot carry"},      // overlong "/"
        {"caf\xC3", "Text holds byte 0xC3, which an XML file cannot carry"},       // cut short
        {"\xE9t\xE9", "Text holds byte 0xE9, which an XML file cannot carry"},     // Latin-1, not UTF-8
        {std::string(MaxXmlAttributeLength + 1, 'x'),
         "Text is 10000001 bytes long as saved; an XML value may hold 10000000"},
        {std::string(MaxXmlAttributeLength / 6 + 1, '"'),
         "Text is 10000002 bytes long as saved; an XML value may hold 10000000"},
    };
    for (const auto& [value, message] : cases) {
        pugi::xml_document document;
        const pugi::xml_node root = NewXmlDocument(document, "R");
        try {
            AddXmlAttribute(root, "Text", value);
            ADD_FAILURE() << "accepted: " << message;
        } catch (const Exception& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
        EXPECT_FALSE(root.attribute("Text")) << message;
    }
}

// The limit is measured on what the writer really writes: every ASCII character, and a
// character of several bytes.
TEST_F(XmlFileTest, EscapedLengthIsTheLengthOfTheValueInTheFile) {
    std::string value;
    for (int c = 1; c < 128; ++c) value.push_back(static_cast<char>(c));
    value += "\xE2\x82\xAC";
    pugi::xml_document document;
    AddXmlAttribute(NewXmlDocument(document, "R"), "A", value);
    std::stringstream stream;
    SaveXmlToStream(document, stream);
    const std::string text = stream.str();
    const std::size_t start = text.find("A=\"") + 3;
    EXPECT_EQ(text.find("\" />", start) - start, XmlEscapedLength(value));
}

// The limit is the same for the saver and the reader, measured on the value as it is saved:
// the longest values load again, and a file whose value could not be saved again does not
// load (2,000,000 '"' stand in the file as themselves between single quotes, but are
// 12,000,000 bytes as saved).
TEST_F(XmlFileTest, WhatLoadsSavesAndWhatSavesLoads) {
    for (const std::string& longest :
         {std::string(MaxXmlAttributeLength / 6, '"'), std::string(MaxXmlAttributeLength, 'x')}) {
        pugi::xml_document document;
        AddXmlAttribute(NewXmlDocument(document, "R"), "A", longest);
        ReplaceXmlFile(document, PathOf("long.xml"));
        pugi::xml_document loaded;
        LoadXmlFromFile(loaded, PathOf("long.xml"));
        EXPECT_EQ(XmlAttributeText(loaded.document_element(), "A"), longest);
    }
    WriteAll(PathOf("quotes.xml"), "<R A='" + std::string(2'000'000, '"') + "'/>");
    pugi::xml_document loaded;
    try {
        LoadXmlFromFile(loaded, PathOf("quotes.xml"));
        ADD_FAILURE() << "a value that cannot be saved again loaded";
    } catch (const EXmlParseError& e) {
        EXPECT_EQ(e.Description(), "A is 12000000 bytes long as saved; an XML value may hold 10000000");
        EXPECT_EQ(e.Offset(), 6);
    }
}

// XML 1.0 has no control characters, but the model's texts may hold them: what we
// save with one must load again.
TEST_F(XmlFileTest, ControlCharactersOfSavedTextsLoadAgain) {
    pugi::xml_document document;
    AddXmlAttribute(NewXmlDocument(document, "R"), "A",
                    "a\x01"
                    "b\x1F"
                    "c\td");
    std::stringstream stream;
    SaveXmlToStream(document, stream);
    pugi::xml_document loaded;
    LoadXmlFromStream(loaded, stream);
    EXPECT_EQ(XmlAttributeText(loaded.document_element(), "A"),
              "a\x01"
              "b\x1F"
              "c\td");

    std::istringstream hex("<R A=\"&#x1;&#x0b;\"/>");
    LoadXmlFromStream(loaded, hex);
    EXPECT_EQ(XmlAttributeText(loaded.document_element(), "A"), "\x01\x0B");
}

// A declared 8-bit encoding is decoded (Windows-1252 0x80 is the euro sign);
// entities are neither fetched nor expanded from outside.
TEST_F(XmlFileTest, DeclaredEightBitEncodingsAreDecodedAndNothingIsFetched) {
    std::istringstream ansi("<?xml version=\"1.0\" encoding=\"windows-1252\"?><R A=\"caf\xE9 \x80\"/>");
    pugi::xml_document document;
    LoadXmlFromStream(document, ansi);
    EXPECT_EQ(XmlAttributeText(document.document_element(), "A"), "caf\xC3\xA9 \xE2\x82\xAC");

    WriteAll(PathOf("secret.txt"), "secret");
    std::istringstream external("<!DOCTYPE R [<!ENTITY e SYSTEM \"file://" + PathOf("secret.txt") + "\">]><R>&e;</R>");
    try {
        LoadXmlFromStream(document, external);
        EXPECT_EQ(std::string(document.document_element().text().get()).find("secret"), std::string::npos);
    } catch (const EXmlParseError&) {
        // refusing the document is as good
    }
}

TEST_F(XmlFileTest, EncodingIsTakenFromTheDocument) {
    // "<R A="é"/>" in UTF-16LE with its byte-order mark.
    static constexpr char kUtf16[] = "\xFF\xFE<\0R\0 \0A\0=\0\"\0\xE9\0\"\0/\0>\0";
    const std::string utf16(kUtf16, sizeof kUtf16 - 1);
    WriteAll(PathOf("utf16.xml"), utf16);
    pugi::xml_document document;
    LoadXmlFromFile(document, PathOf("utf16.xml"));
    EXPECT_EQ(XmlAttributeText(document.document_element(), "A"), "\xC3\xA9");

    std::istringstream latin1("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R A=\"\xE9\"/>");
    LoadXmlFromStream(document, latin1);
    EXPECT_EQ(XmlAttributeText(document.document_element(), "A"), "\xC3\xA9");

    // Only "<?xml" and a blank opens the declaration: a processing instruction's
    // pseudo-attributes name no encoding.
    std::istringstream stylesheet("<?xml-stylesheet href=\"a\" encoding=\"KOI8-R\"?>\n<R A=\"\xC3\xA9\"/>");
    LoadXmlFromStream(document, stylesheet);
    EXPECT_EQ(XmlAttributeText(document.document_element(), "A"), "\xC3\xA9");
}

// A declared encoding is converted or refused by its name, never taken for another; a
// byte that does not convert is placed where it stands.
TEST_F(XmlFileTest, EncodingsThatAreNotConvertedAreRefusedAndBadBytesPlaced) {
    const auto utf16 = [](std::string_view AAscii) {
        std::string text = "\xFF\xFE";
        for (const char c : AAscii) text += {c, '\0'};
        return text;
    };
    const std::pair<std::string, std::string> cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-7\"?><R A=\"caf+AOk-\"/>",
         "line 1, column 31: Unsupported encoding UTF-7"},
        {"<?xml version=\"1.0\" encoding=\"utf8-\"?><R/>", "line 1, column 31: Unsupported encoding utf8-"},
        {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><R/>",
         "line 1, column 31: Document labelled UTF-16 but not written in it"},
        {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"KOI8-R\"?><R/>",
         "line 1, column 31: Document labelled KOI8-R but marked as UTF-8 by its byte-order mark"},
        {utf16("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R/>"),
         "line 1, column 31: Document labelled ISO-8859-1 but written in UTF-16LE"},
        // EBCDIC keeps no ASCII: this declaration could not have been written in it.
        {"<?xml version=\"1.0\" encoding=\"IBM037\"?><R/>",
         "line 1, column 31: Unsupported encoding IBM037: the declaration does not read as written"},
        {"<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n<R>\n  <E A=\"caf\xE9\"/>\n</R>\n",
         "line 3, column 12: Input is not proper US-ASCII"},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><R>\r\n\x80\x81</R>",
         "line 2, column 2: Input is not proper windows-1252"},
        // An unpaired surrogate, D800, in the fourth line.
        {utf16("<R>\n\n\n  <E A=\"") + std::string("\x00\xD8", 2) + utf16("\"/></R>").substr(2),
         "line 4, column 9: Input is not proper UTF-16LE"},
    };
    for (const auto& [text, message] : cases) {
        std::istringstream stream(text);
        pugi::xml_document document;
        try {
            LoadXmlFromStream(document, stream);
            ADD_FAILURE() << message;
        } catch (const EXmlParseError& e) {
            EXPECT_EQ(std::string(e.what()), "XML parse error at " + message);
        }
    }
}

TEST_F(XmlFileTest, StreamsAreReadAndWrittenFromTheirBeginning) {
    pugi::xml_document document;
    NewXmlDocument(document, "R");
    const std::string saved = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<R />\n";

    std::stringstream stream;
    stream << std::string(200, '#');  // stands at the end, longer than the document
    SaveXmlToStream(document, stream);
    EXPECT_EQ(stream.str(), saved + std::string(200 - saved.size(), '#'));

    std::stringstream again(saved);
    again.seekg(0, std::ios::end);
    pugi::xml_document loaded;
    LoadXmlFromStream(loaded, again);
    EXPECT_STREQ(loaded.document_element().name(), "R");
}

TEST_F(XmlFileTest, ReplacingAFileKeepsItsPermissionsAndLeavesNothingBeside) {
    pugi::xml_document document;
    NewXmlDocument(document, "New");
    const std::string file = PathOf("settings.xml");
    WriteAll(file, "<Old />");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ReplaceXmlFile(document, file);
    EXPECT_EQ(ReadAll(file), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<New />\n");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // A missing folder is named by the file the caller asked for, not the
    // temporary one beside it.
    const std::string nowhere = PathOf("gone/settings.xml");
    try {
        ReplaceXmlFile(document, nowhere);
        ADD_FAILURE();
    } catch (const EFileStreamError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + nowhere + "\". No such file or directory");
    }
    // A folder where the file should be: the rename fails and the written
    // document is removed again.
    fs::create_directories(PathOf("taken.xml/inside"));
    EXPECT_THROW(ReplaceXmlFile(document, PathOf("taken.xml")), EFileStreamError);
    EXPECT_EQ(std::distance(fs::directory_iterator(FFolder), fs::directory_iterator()), 2);
}

}  // namespace
