// The text of an edit control: characters exactly as given, the selection,
// the modified flag, the text limit and a single undo record.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace os::edit {

// Where the characters live. The window class puts them on the platform's
// local heap so that running out of it reaches the parent as EN_ERRSPACE.
class Storage {
 public:
  virtual ~Storage() = default;
  virtual char16_t* allocate(std::size_t units) = 0;  // nullptr when out of memory
  virtual void release(char16_t* block) = 0;
};

// One replacement of the text: removed characters at pos gave way to inserted ones.
struct Change {
  std::size_t pos = 0;
  std::size_t removed = 0;
  std::size_t inserted = 0;
};

struct EditResult {
  bool changed = false;    // the text changed
  bool truncated = false;  // the text limit cut the insertion
  bool noMemory = false;   // storage could not grow; nothing changed
  Change change;
};

// Length of the line break at i: 2 for CR LF, 1 for a lone CR or LF, else 0.
inline std::size_t breakLength(std::u16string_view s, std::size_t i) {
  if (i >= s.size()) return 0;
  if (s[i] == u'\r') return (i + 1 < s.size() && s[i + 1] == u'\n') ? 2 : 1;
  return s[i] == u'\n' ? 1 : 0;
}
inline bool isBreakChar(char16_t c) { return c == u'\r' || c == u'\n'; }
inline bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }
inline bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
inline bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
// Cuts s to at most room characters without splitting a CR LF or surrogate pair.
inline std::u16string_view cutToFit(std::u16string_view s, std::size_t room) {
  if (s.size() <= room) return s;
  std::size_t n = room;
  if (n > 0 && ((s[n - 1] == u'\r' && s[n] == u'\n') || (isHighSurrogate(s[n - 1]) && isLowSurrogate(s[n]))))
    --n;
  return s.substr(0, n);
}

// Whole characters. Positions inside a surrogate pair are never where a
// caret or selection end may be; for the user's own moves neither are those
// inside a CR LF or between a character and the combining marks after it.
enum class Whole {
  Pairs,       // surrogate pairs
  Characters,  // pairs, CR LF, a base and its combining marks
};
bool isCombiningMark(char32_t c);
// True when a position at i would cut what is whole at that level.
bool insideCharacter(std::u16string_view s, std::size_t i, Whole level);
// The start of the character at i (i itself when it is one).
std::size_t characterStart(std::u16string_view s, std::size_t i, Whole level);
std::size_t nextCharacter(std::u16string_view s, std::size_t i, Whole level);
std::size_t prevCharacter(std::u16string_view s, std::size_t i, Whole level);

class TextModel {
 public:
  // What the user may type into a new control (the device's default).
  static constexpr std::size_t kDefaultLimit = 30000;
  // The smallest block the text is kept in.
  static constexpr std::size_t kMinCapacity = 32;

  enum class Undo {
    None,    // the edit cannot be undone; the undo record is emptied
    Record,  // the edit becomes the undo record
    Typing,  // joins the typing run at the caret, or starts one
  };

  explicit TextModel(Storage* storage = nullptr);
  ~TextModel();
  TextModel(const TextModel&) = delete;
  TextModel& operator=(const TextModel&) = delete;

  std::u16string_view text() const { return {buf_ ? buf_ : u"", len_}; }
  std::size_t length() const { return len_; }
  // Terminated copy of the characters (the block always has room for it).
  const char16_t* c_str() const { return buf_ ? buf_ : u""; }
  // The storage block and the characters it has room for (the terminator not
  // counted); none before the first text. reserve() makes one: false when out of memory.
  const char16_t* block() const { return buf_; }
  std::size_t capacity() const { return cap_; }
  bool reserve();

  std::size_t anchor() const { return anchor_; }
  std::size_t caret() const { return caret_; }
  std::size_t selStart() const { return anchor_ < caret_ ? anchor_ : caret_; }
  std::size_t selEnd() const { return anchor_ < caret_ ? caret_ : anchor_; }
  bool hasSelection() const { return anchor_ != caret_; }
  std::u16string_view selectedText() const { return text().substr(selStart(), selEnd() - selStart()); }
  // Positions are clamped to the text.
  void setSelection(std::size_t anchor, std::size_t caret);

  bool modified() const { return modified_; }
  void setModified(bool on) { modified_ = on; }

  std::size_t limit() const { return limit_; }
  void setLimit(std::size_t limit) { limit_ = limit; }

  // Replaces the whole text, not limited. Selection to 0, undo record emptied,
  // modified flag cleared. False when storage could not hold it (text kept).
  bool setText(std::u16string_view s);

  // Replaces the selection (or inserts at the caret) with s, cut to the text
  // limit when limited. The caret ends after the inserted text.
  EditResult replaceSelection(std::u16string_view s, Undo undo, bool limited = true);
  // Backspace and Delete: the selection, else the character (a CR LF pair or
  // a surrogate pair as one) before or after the caret; Delete takes the
  // combining marks of its character along. Part of typing.
  EditResult deleteBackward();
  EditResult deleteForward();

  bool canUndo() const { return undo_.valid; }
  // The caret moved away: the next typing starts a new undo record.
  void endTyping() { undo_.typing = false; }
  void emptyUndo();
  // Swaps the undo record's text back in; the swap becomes the record, so a
  // second undo redoes. The restored text ends up selected.
  EditResult undo();

  // The break that Enter inserts: the text's first break, CR LF when it has none.
  std::u16string_view enterBreak() const;

 private:
  struct UndoRecord {
    bool valid = false;
    bool typing = false;
    std::size_t pos = 0;
    std::u16string removed;
    std::size_t inserted = 0;
  };

  bool replaceRange(std::size_t pos, std::size_t count, std::u16string_view s);
  std::size_t grownCapacity(std::size_t needed) const;
  // Moves the text into a new block of cap characters, with the replacement made on the way.
  bool reallocate(std::size_t cap, std::size_t pos, std::size_t count, std::u16string_view s);
  EditResult deleteRange(std::size_t from, std::size_t to);

  Storage* storage_;
  char16_t* buf_ = nullptr;
  std::size_t len_ = 0;
  std::size_t cap_ = 0;  // characters, terminator not counted
  std::size_t anchor_ = 0;
  std::size_t caret_ = 0;
  bool modified_ = false;
  std::size_t limit_ = kDefaultLimit;
  UndoRecord undo_;
};

}  // namespace os::edit
