// The XML documents of the timed-text and cinema formats, read with one bounded, lenient parser: no DTD, no
// entity expansion and no reference decoding by the parser (each reader decodes references in one pass with
// DecodeXmlText). A document cut short or malformed keeps the nodes parsed before the fault; the fault's byte
// offset goes to the log. Elements and attributes are matched by their local name, whatever their prefix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

class IReporter;

class CXmlTree {
public:
  // Larger inputs are not parsed at all.
  static constexpr size_t kMaxBytes = 64u << 20;

  enum class LoadStatus { Ok, Damaged, TooLarge };

  // Parses UTF-8 bytes (a UTF-8 byte-order mark is skipped). Text that is only white space is kept; line
  // ends become LF. A fault is logged through `pLog` as "<what> XML error at byte N: <description>".
  LoadStatus Load(std::string_view bytes, IReporter* pLog = nullptr, std::string_view what = "");

  pugi::xml_node Document() const { return m_doc; }
  // The first element of the document with this local name (depth first), or an empty node.
  pugi::xml_node FindFirst(std::string_view localName) const;
  bool IsDamaged() const { return m_bDamaged; }
  size_t ErrorOffset() const { return m_nErrorOffset; }
  // What the parser found wrong at the fault, or why a file too large was not read ("" when the document
  // was read whole).
  const std::string& ErrorDescription() const { return m_strError; }
  // FALSE for an element that a fault left open (its end tag was never read); TRUE when the document was
  // read whole.
  bool IsClosed(const pugi::xml_node& element) const;

private:
  pugi::xml_document m_doc;
  std::string m_bytes;  // the parsed buffer (pugixml keeps pointers into its own copy)
  bool m_bDamaged = false;
  size_t m_nErrorOffset = 0;
  std::string m_strError;
  size_t m_nBomSkip = 0;
};

// A pull reader over a whole document held in memory, for readers that walk a large document as a stream of
// tags and text rather than a tree. It accepts a strict subset of what CXmlTree reads: ASCII names,
// attributes quoted and apart, comments without "--", CDATA inside the root, one root element with only white
// space and comments around it, an XML declaration only at the start, no other processing instruction, no
// DOCTYPE, no NUL byte, at most kMaxDepth open elements. Anything else is a fault, so that a reader can leave
// such a document to CXmlTree, which either reads it or says what is wrong with it. A UTF-8 byte-order mark
// is skipped. Text and attribute values are handed on raw (line ends as written).
class CXmlStream {
public:
  static constexpr size_t kMaxDepth = 256;
  enum class Token { StartTag, EndTag, Text, End, Fault };

  explicit CXmlStream(std::string_view bytes);
  Token Next();
  // A start tag's or end tag's qualified name.
  std::string_view Name() const { return m_name; }
  // The token's bytes: a whole tag, the text, a CDATA section's content; after SkipElement the element.
  std::string_view Raw() const { return m_s.substr(m_nBegin, m_nEnd - m_nBegin); }
  // Where Raw() begins in the bytes after the byte-order mark.
  size_t Offset() const { return m_nBegin; }
  // A start tag closed by "/>" (its end tag follows as the next token, of no bytes).
  bool IsEmptyElement() const { return m_bEmpty; }
  size_t Depth() const { return m_open.size(); }
  // The bytes after the byte-order mark.
  std::string_view Bytes() const { return m_s; }
  // After a start tag: reads up to and with the element's end tag; Raw() is then the whole element. FALSE on
  // a fault.
  bool SkipElement();
  // The start tag just read as a document of its own ("<a x='1'>" gives "<a x='1'></a>"), for CXmlTree.
  std::string StartTagDocument() const;

private:
  Token Fault() { return m_token = Token::Fault; }
  bool ReadName(size_t& pos, std::string_view& name) const;

  std::string_view m_s;
  size_t m_nPos = 0;
  std::vector<std::string_view> m_open;
  bool m_bRootSeen = false;
  bool m_bPendingEnd = false;  // the end of an empty element comes next
  Token m_token = Token::End;
  size_t m_nBegin = 0, m_nEnd = 0;
  std::string_view m_name;
  bool m_bEmpty = false;
};

// The part of a qualified name after its prefix ("tt:p" -> "p").
std::string_view XmlLocalName(const char* pszName);
bool XmlIsElement(const pugi::xml_node& node, std::string_view localName);
// The attribute with this local name; `prefix` chooses among prefixed ones ("tts", "ttp", "xml"; empty:
// the unprefixed attribute, else any).
pugi::xml_attribute XmlAttr(const pugi::xml_node& node, std::string_view localName, std::string_view prefix = {});
// The raw value (references not decoded), empty when absent.
std::string_view XmlRawAttr(const pugi::xml_node& node, std::string_view localName, std::string_view prefix = {});

// Reference decoding in one pass over raw text: the five XML names, decimal and hexadecimal numeric
// references and, with `bCp1252Names`, the HTML names of Windows-1252 positions 0x80-0x9F. An "&" that
// starts no known reference stays as it is ("&amp;lt;" gives "&lt;"). UTF-8 sequences become their code
// points (above U+FFFF as a surrogate pair); a byte that starts no valid sequence stands for the character
// of its value. A numeric reference to 0 or beyond U+10FFFF is dropped.
std::u16string DecodeXmlText(std::string_view raw, bool bCp1252Names);
// The same into UTF-8 (for attribute values compared as text).
std::string DecodeXmlTextUtf8(std::string_view raw, bool bCp1252Names);

// One code point of UTF-8 at `pos` (advanced past it); a byte that starts no valid sequence gives its own
// value and advances by one.
uint32_t DecodeUtf8OrByte(std::string_view text, size_t& pos);
// Text escaped for XML content and attribute values (& < > " and, with bApos, '), written as UTF-8.
std::string XmlEscapeUtf8(std::u16string_view text, bool bApos = false);
std::string XmlEscapeUtf8(std::string_view utf8, bool bApos = false);
