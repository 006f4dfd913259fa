// The settings store and its text file.
//
// File layout: a first line "QuilloraSettings 1", then sections "[name]" holding "name=value" lines, and a
// last line "End" (a file cut short has none and is refused). A value is a decimal integer, a text in
// double quotes (backslash escapes \\ \" \n \r \t and \xHH), or "hex:" and the bytes in hexadecimal.
#include "platform/CSettingsStore.h"
#include "platform/TextEncoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr std::string_view kHeader = "QuilloraSettings 1";
constexpr std::string_view kEnd = "End";

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

void AppendQuoted(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out.push_back('"');
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20 || u == 0x7F) {
          out += "\\x";
          out.push_back(hex[u >> 4]);
          out.push_back(hex[u & 15]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

bool ParseQuoted(std::string_view s, std::string& out) {
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return false;
  s = s.substr(1, s.size() - 2);
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') return false;  // an unescaped quote inside
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (++i >= s.size()) return false;
    switch (s[i]) {
      case '\\': out.push_back('\\'); break;
      case '"': out.push_back('"'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'x': {
        if (i + 2 >= s.size()) return false;
        int h = HexDigitValue(s[i + 1]), l = HexDigitValue(s[i + 2]);
        if (h < 0 || l < 0) return false;
        out.push_back(char(h * 16 + l));
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

bool ValidName(std::string_view name, char chForbidden) {
  if (Trim(name).size() != name.size() || name.empty()) return false;
  for (char c : name)
    if (c == '\n' || c == '\r' || c == chForbidden || c == '\0') return false;
  return true;
}

}  // namespace

bool CSettingsStore::NoCaseLess::operator()(std::string_view a, std::string_view b) const {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char x = Lower(a[i]), y = Lower(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  return a.size() < b.size();
}

std::string CSettingsStore::ConfigFolder() {
  const char* p = std::getenv("QUILLO_CONFIG_DIR");
  if (p && *p) return p;
  p = std::getenv("XDG_CONFIG_HOME");
  if (p && *p) return std::string(p) + "/quillora";
  p = std::getenv("HOME");
  return std::string(p && *p ? p : ".") + "/.config/quillora";
}

std::string CSettingsStore::DefaultFilePath() { return ConfigFolder() + "/" + kFileName; }

const CSettingsStore::Value* CSettingsStore::Find(std::string_view section, std::string_view name) const {
  auto s = m_sections.find(section);
  if (s == m_sections.end()) return nullptr;
  auto v = s->second.find(name);
  return v == s->second.end() ? nullptr : &v->second;
}

bool CSettingsStore::GetInt(std::string_view section, std::string_view name, int64_t& nOut) const {
  const Value* v = Find(section, name);
  if (!v) return false;
  if (v->eType == ValueType::Int) {
    nOut = v->nValue;
    return true;
  }
  if (v->eType == ValueType::String) {  // a number stored as text reads as the number
    std::string_view t = Trim(v->strValue);
    int64_t n = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), n);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || t.empty()) return false;
    nOut = n;
    return true;
  }
  return false;
}

bool CSettingsStore::GetInt(std::string_view section, std::string_view name, int& nOut) const {
  int64_t n;
  if (!GetInt(section, name, n)) return false;
  nOut = static_cast<int>(static_cast<int32_t>(n));  // a 32-bit value, as the profile functions keep it
  return true;
}

bool CSettingsStore::GetString(std::string_view section, std::string_view name, std::string& strOut) const {
  const Value* v = Find(section, name);
  if (!v) return false;
  if (v->eType == ValueType::Int) strOut = std::to_string(v->nValue);
  else strOut = v->strValue;
  return true;
}

bool CSettingsStore::GetBinary(std::string_view section, std::string_view name, std::string& bytesOut) const {
  const Value* v = Find(section, name);
  if (!v || v->eType != ValueType::Binary) return false;
  bytesOut = v->strValue;
  return true;
}

bool CSettingsStore::Set(std::string_view section, std::string_view name, Value v) {
  if (!ValidName(section, ']') || !ValidName(name, '=') || name.front() == '[') return false;
  auto s = m_sections.find(section);
  if (s == m_sections.end()) s = m_sections.emplace(std::string(section), Section{}).first;
  auto it = s->second.find(name);
  if (it == s->second.end()) s->second.emplace(std::string(name), std::move(v));
  else it->second = std::move(v);
  return true;
}

bool CSettingsStore::SetInt(std::string_view section, std::string_view name, int64_t nValue) {
  return Set(section, name, Value{ValueType::Int, nValue, {}});
}

bool CSettingsStore::SetString(std::string_view section, std::string_view name, std::string_view value) {
  return Set(section, name, Value{ValueType::String, 0, std::string(value)});
}

bool CSettingsStore::SetBinary(std::string_view section, std::string_view name, std::string_view bytes) {
  return Set(section, name, Value{ValueType::Binary, 0, std::string(bytes)});
}

bool CSettingsStore::Remove(std::string_view section, std::string_view name) {
  auto s = m_sections.find(section);
  if (s == m_sections.end()) return false;
  auto v = s->second.find(name);
  if (v == s->second.end()) return false;
  s->second.erase(v);
  if (s->second.empty()) m_sections.erase(s);
  return true;
}

void CSettingsStore::RemoveSection(std::string_view section) {
  auto s = m_sections.find(section);
  if (s != m_sections.end()) m_sections.erase(s);
}

std::vector<std::string> CSettingsStore::SectionNames() const {
  std::vector<std::string> out;
  for (const auto& s : m_sections) out.push_back(s.first);
  return out;
}

std::vector<std::string> CSettingsStore::ValueNames(std::string_view section) const {
  std::vector<std::string> out;
  auto s = m_sections.find(section);
  if (s != m_sections.end())
    for (const auto& v : s->second) out.push_back(v.first);
  return out;
}

std::string CSettingsStore::Serialize() const {
  static const char* hex = "0123456789abcdef";
  std::string out(kHeader);
  out += "\n";
  for (const auto& [section, values] : m_sections) {
    if (values.empty()) continue;
    out += "[" + section + "]\n";
    for (const auto& [name, v] : values) {
      out += name;
      out += '=';
      switch (v.eType) {
        case ValueType::Int: out += std::to_string(v.nValue); break;
        case ValueType::String: AppendQuoted(out, v.strValue); break;
        case ValueType::Binary:
          out += "hex:";
          for (char c : v.strValue) {
            unsigned char u = static_cast<unsigned char>(c);
            out.push_back(hex[u >> 4]);
            out.push_back(hex[u & 15]);
          }
          break;
      }
      out += '\n';
    }
  }
  out += kEnd;
  out += "\n";
  return out;
}

bool CSettingsStore::Parse(std::string_view text, std::string* pstrError) {
  m_sections.clear();
  const auto fail = [&](size_t nLine, const char* why) {
    m_sections.clear();
    if (pstrError) *pstrError = "line " + std::to_string(nLine) + ": " + why;
    return false;
  };
  size_t pos = 0, nLine = 0;
  bool bHeader = false, bEnd = false;
  std::string section;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    std::string_view line = text.substr(pos, eol == std::string_view::npos ? text.size() - pos : eol - pos);
    pos = eol == std::string_view::npos ? text.size() : eol + 1;
    ++nLine;
    line = Trim(line);
    if (line.empty()) continue;
    if (bEnd) return fail(nLine, "text after the end line");
    if (!bHeader) {
      if (line != kHeader) return fail(nLine, "not a settings file");
      bHeader = true;
      continue;
    }
    if (line == kEnd) {
      bEnd = true;
      continue;
    }
    if (line.front() == '[') {
      if (line.back() != ']' || line.size() < 3) return fail(nLine, "bad section line");
      section = std::string(line.substr(1, line.size() - 2));
      if (!ValidName(section, ']')) return fail(nLine, "bad section name");
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || section.empty()) return fail(nLine, "value outside a section");
    std::string_view name = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    Value v;
    if (!value.empty() && value.front() == '"') {
      v.eType = ValueType::String;
      if (!ParseQuoted(value, v.strValue)) return fail(nLine, "bad text value");
    } else if (value.substr(0, 4) == "hex:") {
      v.eType = ValueType::Binary;
      std::string_view h = value.substr(4);
      if (h.size() % 2) return fail(nLine, "bad byte value");
      for (size_t i = 0; i < h.size(); i += 2) {
        int a = HexDigitValue(h[i]), b = HexDigitValue(h[i + 1]);
        if (a < 0 || b < 0) return fail(nLine, "bad byte value");
        v.strValue.push_back(char(a * 16 + b));
      }
    } else {
      v.eType = ValueType::Int;
      auto r = std::from_chars(value.data(), value.data() + value.size(), v.nValue);
      if (value.empty() || r.ec != std::errc() || r.ptr != value.data() + value.size())
        return fail(nLine, "bad integer value");
    }
    if (!Set(section, name, std::move(v))) return fail(nLine, "bad value name");
  }
  if (!bHeader) return fail(nLine, "empty file");
  if (!bEnd) return fail(nLine, "file cut short (no end line)");
  return true;
}

CSettingsStore::LoadResult CSettingsStore::LoadFile(const std::string& strPath, std::string* pstrError) {
  m_sections.clear();
  std::error_code ec;
  if (!std::filesystem::exists(strPath, ec)) return LoadResult::Missing;
  std::ifstream in(strPath, std::ios::binary);
  if (!in) {
    if (pstrError) *pstrError = "cannot open " + strPath;
    return LoadResult::Damaged;
  }
  // Settings files are small; anything beyond a few megabytes is not one of ours.
  constexpr std::streamoff kMaxSize = 16 << 20;
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0 || size > kMaxSize) {
    if (pstrError) *pstrError = "unexpected size of " + strPath;
    return LoadResult::Damaged;
  }
  in.seekg(0);
  std::string text(static_cast<size_t>(size), '\0');
  if (size > 0 && !in.read(text.data(), size)) {
    if (pstrError) *pstrError = "cannot read " + strPath;
    return LoadResult::Damaged;
  }
  return Parse(text, pstrError) ? LoadResult::Loaded : LoadResult::Damaged;
}

bool CSettingsStore::SaveFile(const std::string& strPath, std::string* pstrError) const {
  namespace fs = std::filesystem;
  const auto fail = [&](const std::string& why) {
    if (pstrError) *pstrError = why;
    return false;
  };
  fs::path target(strPath);
  std::error_code ec;
  if (target.has_parent_path()) {
    fs::create_directories(target.parent_path(), ec);
    if (ec) return fail("cannot create " + target.parent_path().string() + ": " + ec.message());
  }
  std::string temp = strPath + ".tmpXXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return fail("cannot create a temporary file beside " + strPath + ": " + std::strerror(errno));
  ::fchmod(fd, S_IRUSR | S_IWUSR);
  std::string text = Serialize();
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      ::unlink(temp.c_str());
      return fail("cannot write " + temp);
    }
    done += static_cast<size_t>(n);
  }
  const bool bSynced = ::fsync(fd) == 0;
  if (::close(fd) != 0 || !bSynced) {
    ::unlink(temp.c_str());
    return fail("cannot write " + temp);
  }
  if (::rename(temp.c_str(), strPath.c_str()) != 0) {
    ::unlink(temp.c_str());
    return fail("cannot replace " + strPath + ": " + std::strerror(errno));
  }
  return true;
}
