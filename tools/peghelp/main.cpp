// peghelp: the device's help viewer on the host. Given "file:NAME.htm#anchor"
// it prints the section at that anchor as plain text.
#include "kernel/kernel.h"
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Prints one section of an HTML help file as plain text. main strips an optional file: prefix and
// splits the rest at '#' into file and anchor. findFile looks in the device root and then in the
// folders installed beside this executable. anchorAt finds where the element defining the anchor
// begins and nextAnchor where the next definition begins; toText turns the HTML between them into
// text. With no anchor, or one that is not found, everything from <body on is shown.
std::string deviceRoot() { return os::defaultDeviceRoot(); }

// The executable's folder, read through /proc/self/exe and cut at the last '/'; "." when the link
// cannot be read.
std::string selfFolder() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<std::size_t>(n));
  return path.substr(0, path.find_last_of('/'));
}

// Reads the whole file in binary mode, so CR bytes reach toText unchanged; false only when the
// file cannot be opened.
bool readFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

// The help file in the device's \Windows folder, else the one installed with this program.
bool findFile(std::string name, std::string& text) {
  // Backslashes become slashes, so \Windows\x.htm is looked up as /Windows/x.htm.
  for (char& c : name)
    if (c == '\\') c = '/';
  if (name.empty()) return false;
  // An absolute name is tried under the device root first, then as a host path; a relative one in
  // the device's /Windows, then in each install folder.
  if (name[0] == '/' && readFile(deviceRoot() + name, text)) return true;
  if (name[0] == '/') return readFile(name, text);
  if (readFile(deviceRoot() + "/Windows/" + name, text)) return true;
  for (const std::string& dir : os::installFolders(selfFolder()))
    if (readFile(dir + "/" + name, text)) return true;
  return false;
}

// Lowers ASCII only and keeps every other byte, so the result has the input's length and offsets.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// Where the element defining the anchor starts (npos when absent).
std::size_t anchorAt(const std::string& html, const std::string& anchor) {
  // Tries name= before id=, each with double quotes, single quotes, then none. Because lower keeps
  // offsets, a match found in the lowered copy indexes html directly.
  for (const char* attr : {"name=", "id="}) {
    for (const char* quote : {"\"", "'", ""}) {
      std::string needle = std::string(attr) + quote + anchor + quote;
      std::size_t at = lower(html).find(lower(needle));
      while (at != std::string::npos) {
        std::size_t end = at + needle.size();
        // A quoted needle closes itself; an unquoted one must be followed by the end, '>', a space
        // or '/', so anchor a1 does not match name=a12.
        bool whole = *quote || end >= html.size() || html[end] == '>' || html[end] == ' ' || html[end] == '/';
        if (whole) {
          std::size_t open = html.rfind('<', at);
          // The section starts at the nearest '<' before the attribute, where its tag opens.
          return open == std::string::npos ? at : open;
        }
        at = lower(html).find(lower(needle), at + 1);
      }
    }
  }
  return std::string::npos;
}

// The next anchor definition after from, which ends the section.
std::size_t nextAnchor(const std::string& html, std::size_t from) {
  std::string l = lower(html);
  std::size_t best = std::string::npos;
  // Looks for <a name= and for any tag with an id attribute, and returns the earlier tag start at
  // or after from; a match whose tag opened before from is ignored.
  for (const char* needle : {"<a name=", " id="}) {
    std::size_t at = l.find(needle, from);
    if (at == std::string::npos) continue;
    std::size_t open = l.rfind('<', at);
    if (open != std::string::npos && open >= from && open < best) best = open;
  }
  return best;
}

// A character reference beyond Unicode is dropped.
void appendCodePoint(std::string& out, unsigned long c) {
  if (c < 0x110000) os::appendUtf8(out, static_cast<char32_t>(c));
}

std::string toText(const std::string& html) {
  std::string raw;
  std::size_t i = 0;
  while (i < html.size()) {
    char c = html[i];
    if (c == '<') {
      std::size_t end = html.find('>', i);
      // An unclosed '<' ends the conversion, and the rest is dropped.
      if (end == std::string::npos) break;
      std::string tag = lower(html.substr(i + 1, end - i - 1));
      // The tag name without a leading '/', cut at whitespace or '/': <BR/> gives br.
      std::string name = tag.substr(tag[0] == '/' ? 1 : 0);
      name = name.substr(0, name.find_first_of(" \t\r\n/"));
      if (name == "script" || name == "style") {
        // Skips to the end of the matching close tag, or to the end of the input when there is
        // none.
        std::size_t close = lower(html).find("</" + name, end);
        i = close == std::string::npos ? html.size() : html.find('>', close) + 1;
        continue;
      }
      static const char* blocks[] = {"p", "br", "div", "h1", "h2", "h3", "h4", "h5", "h6", "li", "tr", "hr", "ul", "ol", "table", "title", "dt", "dd"};
      // Closing li, tr, dt and dd add no break; every other listed tag adds one whether it opens
      // or closes, so <p>x</p> gives "\nx\n".
      bool itemEnd = tag[0] == '/' && (name == "li" || name == "tr" || name == "dt" || name == "dd");
      for (const char* b : blocks)
        if (name == b && !itemEnd) raw += '\n';
      if (name == "li" && tag[0] != '/') raw += "- ";
      i = end + 1;
      continue;
    }
    if (c == '&') {
      std::size_t semi = html.find(';', i);
      // Entities are looked for only within 10 characters; an unknown name, or a number that
      // appends nothing, leaves the '&' as ordinary text.
      if (semi != std::string::npos && semi - i <= 10) {
        std::string ent = html.substr(i + 1, semi - i - 1);
        std::string rep;
        if (ent == "amp") rep = "&";
        else if (ent == "lt") rep = "<";
        else if (ent == "gt") rep = ">";
        else if (ent == "quot") rep = "\"";
        else if (ent == "apos") rep = "'";
        else if (ent == "nbsp") rep = " ";
        else if (ent.size() > 1 && ent[0] == '#') {
          // &#x41; and &#65; both give 'A', since strtoul stops at the first non-digit.
          unsigned long v = ent[1] == 'x' || ent[1] == 'X' ? std::strtoul(ent.c_str() + 2, nullptr, 16)
                                                           : std::strtoul(ent.c_str() + 1, nullptr, 10);
          appendCodePoint(rep, v);
        }
        if (!rep.empty()) {
          raw += rep;
          i = semi + 1;
          continue;
        }
      }
    }
    // CR, tab and newline become spaces, so line breaks come only from block tags.
    raw += c == '\r' || c == '\t' || c == '\n' ? ' ' : c;
    ++i;
  }
  // One blank between words, no blank lines in a row, no blanks at line ends.
  std::string out;
  std::istringstream lines(raw);
  std::string line;
  bool lastBlank = true;
  // E.g. raw "\n  Hello   world \n\n\nNext" gives "Hello world\n\nNext\n". lastBlank starts true,
  // so leading blank lines vanish, and each run of blank lines becomes one.
  while (std::getline(lines, line)) {
    std::string squeezed;
    for (char ch : line)
      if (ch != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += ch;
    while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
    if (squeezed.empty()) {
      if (!lastBlank) out += '\n';
      lastBlank = true;
    } else {
      out += squeezed + '\n';
      lastBlank = false;
    }
  }
  while (!out.empty() && out.size() >= 2 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') out.pop_back();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: peghelp file:NAME.htm#anchor\n");
    return 1;
  }
  std::string address = argv[1];
  // The file: prefix is matched in any case.
  if (lower(address).rfind("file:", 0) == 0) address = address.substr(5);
  std::size_t hash = address.find('#');
  std::string file = address.substr(0, hash);
  std::string anchor = hash == std::string::npos ? "" : address.substr(hash + 1);
  std::string html;
  if (!findFile(file, html)) {
    std::fprintf(stderr, "peghelp: cannot find the help file '%s'\n", file.c_str());
    return 1;
  }
  std::size_t start = anchor.empty() ? std::string::npos : anchorAt(html, anchor);
  std::string section;
  if (start == std::string::npos) {
    if (!anchor.empty()) std::fprintf(stderr, "peghelp: no topic '%s' in %s; showing all of it\n", anchor.c_str(), file.c_str());
    std::size_t body = lower(html).find("<body");
    section = html.substr(body == std::string::npos ? 0 : body);
  } else {
    std::size_t afterTag = html.find('>', start);
    // The end is searched from after the anchor's own tag, so that tag cannot end its section;
    // with no later anchor, the section runs to the end of the file.
    std::size_t end = nextAnchor(html, afterTag == std::string::npos ? start + 1 : afterTag + 1);
    section = html.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }
  std::fputs(toText(section).c_str(), stdout);
  return 0;
}
