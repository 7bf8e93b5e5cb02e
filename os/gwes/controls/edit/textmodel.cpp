/*
 * Keeps an edit control's text in one block from a Storage, along with the selection, the modified
 * flag, the text limit and a single undo record. Every edit goes through replaceRange, which grows
 * the block, shrinks it or edits in place, and leaves it terminated. Growing builds the edited
 * text in a new block, so a failed allocation changes nothing. The edit methods save the text they
 * remove before replacing it, then rewrite the undo record, joining consecutive typing and
 * backspacing into one run.
 */
#include "gwes/controls/edit/textmodel.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unicode/uchar.h>

namespace os::edit {

bool isCombiningMark(char32_t c) {
  // Nothing below U+0300 counts as a mark, which spares the ICU lookup for ASCII and Latin-1. The
  // accepted categories are Mn, Me and Mc.
  if (c < 0x300) return false;
  const std::int8_t type = u_charType(static_cast<UChar32>(c));
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK;
}

bool insideCharacter(std::u16string_view s, std::size_t i, Whole level) {
  if (i == 0 || i >= s.size()) return false;
  if (isLowSurrogate(s[i]) && isHighSurrogate(s[i - 1])) return true;
  if (level == Whole::Pairs) return false;
  if (s[i] == u'\n' && s[i - 1] == u'\r') return true;
  char32_t c = s[i];
  if (isHighSurrogate(s[i]) && i + 1 < s.size() && isLowSurrogate(s[i + 1]))
    c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
  // A mark right after a line break has no character to belong to.
  return isCombiningMark(c) && !isBreakChar(s[i - 1]);
}

std::size_t characterStart(std::u16string_view s, std::size_t i, Whole level) {
  i = std::min(i, s.size());
  while (insideCharacter(s, i, level)) --i;
  return i;
}

std::size_t nextCharacter(std::u16string_view s, std::size_t i, Whole level) {
  if (i >= s.size()) return s.size();
  ++i;
  while (insideCharacter(s, i, level)) ++i;
  return i;
}

std::size_t prevCharacter(std::u16string_view s, std::size_t i, Whole level) {
  if (i == 0) return 0;
  // Returns the start of the character holding the unit before i, so a step back skips a whole
  // pair, a CR LF, or a base with its marks.
  return characterStart(s, std::min(i, s.size()) - 1, level);
}

namespace {

class HeapStorage final : public Storage {
 public:
  char16_t* allocate(std::size_t units) override {
    return static_cast<char16_t*>(std::malloc(units * sizeof(char16_t)));
  }
  void release(char16_t* block) override { std::free(block); }
};

HeapStorage& heapStorage() {
  static HeapStorage s;
  return s;
}

}  // namespace

TextModel::TextModel(Storage* storage) : storage_(storage ? storage : &heapStorage()) {}

TextModel::~TextModel() {
  if (buf_) storage_->release(buf_);
}

void TextModel::setSelection(std::size_t anchor, std::size_t caret) {
  anchor_ = std::min(anchor, len_);
  caret_ = std::min(caret, len_);
}

std::size_t TextModel::grownCapacity(std::size_t needed) const {
  // Grown in steps of half again what it holds (at least kMinCapacity), so
  // a run of typing copies the text a few times, not once per character;
  // never past the limit unless the text itself is longer.
  std::size_t cap = std::max({needed, cap_ + cap_ / 2, kMinCapacity});
  // Example: holding 100 with 101 needed gives 150. With a limit of 120 it gives 120, but with 200
  // needed it still gives 200.
  return std::max(needed, std::min(cap, std::max(limit_, kMinCapacity)));
}

bool TextModel::reallocate(std::size_t cap, std::size_t pos, std::size_t count, std::u16string_view s) {
  char16_t* block = storage_->allocate(cap + 1);
  if (!block) return false;
  // Copies the prefix, then the replacement, then the suffix that follows the count replaced
  // units. The old block is released only after all copying is done.
  if (buf_) std::memcpy(block, buf_, pos * sizeof(char16_t));
  if (!s.empty()) std::memcpy(block + pos, s.data(), s.size() * sizeof(char16_t));
  if (buf_) std::memcpy(block + pos + s.size(), buf_ + pos + count, (len_ - pos - count) * sizeof(char16_t));
  if (buf_) storage_->release(buf_);
  buf_ = block;
  cap_ = cap;
  return true;
}

bool TextModel::replaceRange(std::size_t pos, std::size_t count, std::u16string_view s) {
  const std::size_t newLen = len_ - count + s.size();
  if (newLen > cap_ || !buf_) {
    if (!reallocate(grownCapacity(newLen), pos, count, s)) return false;
  } else if (cap_ > kMinCapacity && newLen < cap_ / 4) {
    // Most of the block went unused: give it back, keeping room to grow.
    const std::size_t cap = std::max(kMinCapacity, newLen + newLen / 2);
    if (!reallocate(cap, pos, count, s)) {
      // Shrinking is optional: edit in place when no new block comes.
      std::memmove(buf_ + pos + s.size(), buf_ + pos + count, (len_ - pos - count) * sizeof(char16_t));
      if (!s.empty()) std::memcpy(buf_ + pos, s.data(), s.size() * sizeof(char16_t));
    }
  } else {
    // The suffix moves first, so writing s cannot overwrite characters that have not been moved
    // yet.
    std::memmove(buf_ + pos + s.size(), buf_ + pos + count, (len_ - pos - count) * sizeof(char16_t));
    if (!s.empty()) std::memcpy(buf_ + pos, s.data(), s.size() * sizeof(char16_t));
  }
  len_ = newLen;
  buf_[len_] = 0;
  return true;
}

bool TextModel::reserve() { return buf_ || reallocate(kMinCapacity, 0, 0, {}); }

bool TextModel::setText(std::u16string_view s) {
  if (!replaceRange(0, len_, s)) return false;
  anchor_ = caret_ = 0;
  modified_ = false;
  emptyUndo();
  return true;
}

void TextModel::emptyUndo() { undo_ = UndoRecord{}; }

EditResult TextModel::replaceSelection(std::u16string_view s, Undo undo, bool limited) {
  EditResult r;
  const std::size_t start = selStart(), end = selEnd();
  if (limited) {
    const std::size_t kept = len_ - (end - start);
    // room is 0 when the limit is at or below what remains. Example: limit 10, length 8 and 2
    // selected give room 4, so "abcdef" becomes "abcd" and truncated is set.
    const std::size_t room = limit_ > kept ? limit_ - kept : 0;
    if (s.size() > room) {
      s = cutToFit(s, room);
      r.truncated = true;
    }
  }
  if (s.empty() && start == end) return r;

  // A typing edit joins the run only when there is no selection and the caret sits at the run's
  // end. Nothing is removed then, so only inserted grows.
  const bool joins = undo == Undo::Typing && undo_.valid && undo_.typing && start == end &&
                     start == undo_.pos + undo_.inserted;
  std::u16string removed;
  if (undo != Undo::None && !joins) removed.assign(text().substr(start, end - start));
  if (!replaceRange(start, end - start, s)) {
    r.noMemory = true;
    return r;
  }
  if (undo == Undo::None) {
    emptyUndo();
  } else if (joins) {
    undo_.inserted += s.size();
  } else {
    undo_ = UndoRecord{true, undo == Undo::Typing, start, std::move(removed), s.size()};
  }
  anchor_ = caret_ = start + s.size();
  modified_ = true;
  r.changed = true;
  r.change = Change{start, end - start, s.size()};
  return r;
}

EditResult TextModel::deleteRange(std::size_t from, std::size_t to) {
  EditResult r;
  if (from >= to) return r;
  std::u16string removed(text().substr(from, to - from));
  const bool typing = undo_.valid && undo_.typing;
  const std::size_t runEnd = undo_.pos + undo_.inserted;
  if (!replaceRange(from, to - from, {})) {
    r.noMemory = true;
    return r;
  }
  if (typing && to == runEnd && from < runEnd) {
    // Backspace inside the run takes back typed characters first, then
    // reaches into the text before the run.
    const std::size_t fromRun = runEnd - std::max(from, undo_.pos);
    undo_.inserted -= fromRun;
    if (from < undo_.pos) {
      undo_.removed.insert(0, removed.substr(0, undo_.pos - from));
      undo_.pos = from;
    }
  } else if (typing && from == runEnd) {
    undo_.removed += removed;
  } else {
    // Any other deletion starts a typing record with nothing inserted, so typing right after it
    // joins the same run.
    undo_ = UndoRecord{true, true, from, std::move(removed), 0};
  }
  anchor_ = caret_ = from;
  modified_ = true;
  r.changed = true;
  r.change = Change{from, to - from, 0};
  return r;
}

EditResult TextModel::deleteBackward() {
  if (hasSelection()) return deleteRange(selStart(), selEnd());
  const std::size_t c = caret_;
  if (c == 0) return {};
  std::size_t from = c - 1;
  // Backspace takes a CR LF or a surrogate pair as one unit, but a combining mark goes alone and
  // leaves its base.
  if (from > 0 && ((buf_[from] == u'\n' && buf_[from - 1] == u'\r') ||
                   (isLowSurrogate(buf_[from]) && isHighSurrogate(buf_[from - 1]))))
    --from;
  return deleteRange(from, c);
}

EditResult TextModel::deleteForward() {
  if (hasSelection()) return deleteRange(selStart(), selEnd());
  const std::size_t c = caret_;
  if (c >= len_) return {};
  return deleteRange(c, nextCharacter(text(), c, Whole::Characters));
}

EditResult TextModel::undo() {
  EditResult r;
  if (!undo_.valid) return r;
  const std::size_t pos = std::min(undo_.pos, len_);
  const std::size_t count = std::min(undo_.inserted, len_ - pos);
  std::u16string current(text().substr(pos, count));
  if (!replaceRange(pos, count, undo_.removed)) {
    r.noMemory = true;
    return r;
  }
  const std::size_t restored = undo_.removed.size();
  // The inverse becomes the record. Example: "abc" typed at 5 is {5, "", 3}; undo removes it and
  // records {5, "abc", 0}; a second undo puts it back as {5, "", 3}.
  undo_ = UndoRecord{true, false, pos, std::move(current), restored};
  anchor_ = pos;
  caret_ = pos + restored;
  modified_ = true;
  r.changed = true;
  r.change = Change{pos, count, restored};
  return r;
}

std::u16string_view TextModel::enterBreak() const {
  for (std::size_t i = 0; i < len_; ++i) {
    const std::size_t n = breakLength(text(), i);
    // The first break in the text decides, and a lone CR or LF is returned as that character.
    if (n == 2) return u"\r\n";
    if (n == 1) return buf_[i] == u'\r' ? u"\r" : u"\n";
  }
  return u"\r\n";
}

}  // namespace os::edit
