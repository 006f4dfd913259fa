// The XML documents of the timed-text and cinema formats, read with one bounded, lenient parser: no DTD, no
// entity expansion and no reference decoding by the parser (each reader decodes references in one pass with
// DecodeXmlText). A document cut short or malformed keeps the nodes parsed before the fault; the fault's byte
// offset goes to the log. Elements and attributes are matched by their local name, whatever their prefix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
  // What the parser found wrong at the fault ("" when the document was read whole).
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
