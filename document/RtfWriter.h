// Canonical RTF writer of the caption rich-text model. The same content always gives the same bytes, so
// normalised caption texts compare equal byte for byte, and reading what it wrote gives the same content.
// The output is 7-bit ASCII: characters outside ASCII are written as \'xx (Windows-1252, for fonts of the
// ANSI code page) or as \uN\'3f, so the text survives being held one byte per character.
#pragma once

#include "document/RichTextContent.h"

#include <cstdint>
#include <string>
#include <string_view>

class CRtfWriter {
public:
  // Layout of the output:
  //   {\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fFAMILY[\fprqN]\fcharsetN FACE;}...}[{\colortbl ;...}]
  //   \pard[\qc|\qr|\qj]\f0\fsN\b0\i0\ulnone\cf0\highlight0 TEXT...\par ...}
  // Fonts and colours are numbered in order of first use; the first run of the text names every
  // character property, later runs name only what changed; every paragraph ends in \par, written in the
  // look of the text before it.
  static std::string Write(const CRichTextContent& content);
  // The same into `out` (replacing what it held), so a caller writing row after row reuses its storage.
  static void Write(const CRichTextContent& content, std::string& out);

  // Text held outside a content: UTF-16 units with "\r" paragraph marks, each unit with a small key that
  // formatOfKey turns into its format in the pool, the first `paragraphs` paragraphs in one alignment
  // (later ones left, as in a content whose alignments end there), and the format an empty text is written
  // in. It writes the bytes of the content with the same units, formats and alignments.
  struct Units {
    std::u16string_view text;
    const uint8_t* keys = nullptr;  // one a unit
    const uint32_t* formatOfKey = nullptr;
    const CRichTextFormatPool* formats = nullptr;
    size_t paragraphs = 1;
    uint16_t alignment = PFA_LEFT;
    const CHARFORMAT2W* endFormat = nullptr;
  };
  static void Write(const Units& units, std::string& out);

  // TRUE when the bytes Write gives for the content are already canonical: reading them and writing again
  // gives the same bytes. That holds unless a format names what the RTF cannot carry as it is (a size
  // that is not a whole number of half points from 1 to 3276, a font family outside the six RTF names);
  // the answer looks at the formats only, so it may say FALSE for a content that would in fact be stable.
  static bool WritesCanonical(const CRichTextContent& content);
  // The same for units: their text and the formats of their pool.
  static bool WritesCanonical(const Units& units);
};
