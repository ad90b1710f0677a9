/*
 * Reads a DAT in XML or in the parenthesised text format and hands its format, name and ROMs to a
 * sink as they are met. The first characters decide the format: XML goes through libxml2's
 * streaming reader and XmlDat, the rest through ByteSource and TextDat. Both gather a ROM's
 * attributes in RomFields and pass them through take_rom, so the same checks apply to either. The
 * first failure fills the DatError and stops the reading, by which time the sink may already have
 * received earlier ROMs.
 */
#include "files/dat/dat_reader.h"

#include <fcntl.h>
#include <libxml/xmlreader.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/errno_text.h"
#include "platform/hex.h"

namespace zek {

namespace {

// A size as the DATs write it: decimal, or hexadecimal after 0x.
bool parse_size(std::string_view text, uint64_t& size) {
  int base = 10;
  // A bare "0x" is not taken as a prefix; it fails below on the x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // Sixteen digits cannot overflow 64 bits in either base. "0x20000" gives 131072.
  if (text.empty() || text.size() > 16) return false;
  uint64_t value = 0;
  for (char c : text) {
    const int d = hex_digit_value(c);
    // hex_digit_value also accepts a to f, so a decimal size has to refuse digits of 10 and more
    // itself.
    if (d < 0 || d >= base) return false;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  size = value;
  return true;
}

// A CRC32 of up to eight hexadecimal digits (some DATs drop leading zeros).
bool parse_dat_crc(std::string_view text, uint32_t& crc) {
  // The length must be tested first, or 8 - text.size() would wrap. "1a2b" becomes "00001a2b".
  if (text.empty() || text.size() > 8) return false;
  return parse_crc32(std::string(8 - text.size(), '0') + std::string(text), crc);
}

// The fields of a ROM as read, checked into a DatRom; false with what is
// wrong. A ROM without a size or a CRC32 is kept out (listed, never dumped).
struct RomFields {
  std::string name;
  std::string size;
  std::string crc;
  std::string sha1;
  // Tells a missing field from an empty one: without a size the ROM is passed over, while an empty
  // size is an error.
  bool has_size = false;
  bool has_crc = false;

  void clear() { *this = RomFields{}; }
  // A field by its key; the keys a look-up does not need are passed over.
  void take(std::string_view key, std::string_view value) {
    // A key given twice keeps its last value.
    if (key == "name") {
      name = value;
    } else if (key == "size") {
      size = value;
      has_size = true;
    } else if (key == "crc") {
      crc = value;
      has_crc = true;
    } else if (key == "sha1") {
      sha1 = value;
    }
  }
};

// A rom's fields, checked: handed to the sink when they hold a size and a
// CRC32, passed over when not (nothing can match it); the failure's text
// when a field is malformed.
std::optional<std::string> take_rom(const RomFields& f, std::string_view set, DatSink& sink) {
  // Comes before the parsing, so a malformed crc in an entry without a size raises no error.
  if (!f.has_size || !f.has_crc) return std::nullopt;
  DatRom rom{.set = set, .rom = f.name};
  if (!parse_size(f.size, rom.size)) return "the size \"" + f.size + "\" of ROM \"" + f.name + "\" is not a number";
  if (!parse_dat_crc(f.crc, rom.crc32))
    return "the crc \"" + f.crc + "\" of ROM \"" + f.name + "\" is not 8 hexadecimal digits";
  // The SHA-1 is optional, and an empty one counts as absent.
  if (!f.sha1.empty()) {
    Sha1 sha{};
    if (!parse_sha1(f.sha1, sha))
      return "the sha1 \"" + f.sha1 + "\" of ROM \"" + f.name + "\" is not 40 hexadecimal digits";
    rom.sha1 = sha;
  }
  // Reached only when each field present has parsed; the sink sees no half-checked ROM.
  sink.rom(rom);
  return std::nullopt;
}

// ---- XML, through libxml2's streaming reader ----

std::string_view chars(const xmlChar* text) {
  // A string_view must not be built from a null pointer, which libxml2 returns where a node has no
  // such text.
  return text == nullptr ? std::string_view{} : std::string_view(reinterpret_cast<const char*>(text));
}

// The first real error libxml2 reports. The callback cannot stop the parser, so it leaves its
// finding here for XmlDat::run to look at.
struct XmlErrors {
  bool seen = false;
  unsigned long line = 0;
  std::string what;
};

void xml_error(void* arg, xmlErrorPtr e) {
  auto* errors = static_cast<XmlErrors*>(arg);
  // Warnings are ignored, and later errors too, as they are often mere consequences of the first.
  if (errors->seen || e == nullptr || e->level < XML_ERR_ERROR) return;
  errors->seen = true;
  errors->line = e->line > 0 ? static_cast<unsigned long>(e->line) : 0;
  errors->what = e->message != nullptr ? e->message : "not well-formed XML";
  while (!errors->what.empty() && (errors->what.back() == '\n' || errors->what.back() == ' ')) errors->what.pop_back();
}

// Follows the document by element depth, the root being 0. The depth members say which enclosing
// element is open, with -1 for none, so no tree has to be kept.
class XmlDat {
 public:
  XmlDat(xmlTextReaderPtr reader, const std::string& name, DatSink& sink, DatError& error)
      : reader_(reader), name_(name), sink_(sink), error_(error) {
    // The reader keeps the address of errors_, so this object must not move while the reader runs.
    xmlTextReaderSetStructuredErrorHandler(reader_, xml_error, &errors_);
  }

  bool run() {
    for (;;) {
      // Gives 1 for a node, 0 at the end and a negative number on failure.
      const int got = xmlTextReaderRead(reader_);
      if (got == 0) break;
      // An error may be recorded although the read itself delivered a node, so both are tested
      // before the node is used.
      if (got < 0 || errors_.seen) return xml_failed();
      if (!node()) return false;
    }
    // An error reported with the last read would otherwise pass as a normal end.
    if (errors_.seen) return xml_failed();
    if (!root_seen_) return fail(line(), "no XML element: not a DAT");
    return true;
  }

 private:
  // The line of the node the reader is at; where it has none, the parser's.
  unsigned long line() const {
    xmlNodePtr node = xmlTextReaderCurrentNode(reader_);
    const long at = node != nullptr ? xmlGetLineNo(node) : -1;
    return static_cast<unsigned long>(at > 0 ? at : xmlTextReaderGetParserLineNumber(reader_));
  }

  bool fail(unsigned long at, std::string what) {
    error_ = DatError{.file = name_, .line = at, .what = std::move(what)};
    return false;
  }
  bool xml_failed() {
    return fail(errors_.line != 0 ? errors_.line : line(), errors_.what.empty() ? "not well-formed XML" : errors_.what);
  }

  bool node() {
    const int type = xmlTextReaderNodeType(reader_);
    const int depth = xmlTextReaderDepth(reader_);
    if (type == XML_READER_TYPE_ELEMENT) return element(chars(xmlTextReaderConstLocalName(reader_)), depth);
    if (type == XML_READER_TYPE_END_ELEMENT) {
      // An end tag has the depth of its start tag, so this closes the set that set_element opened.
      if (depth == set_depth_) set_.clear(), set_depth_ = -1;
      if (depth == 1) header_depth_ = -1;
      // The name is handed on only at its end tag, because its text may arrive as several text and
      // CDATA nodes.
      if (depth == header_name_depth_) {
        sink_.dat_name(header_name_);
        header_name_depth_ = -1;
      }
      return true;
    }
    if ((type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA) && header_name_depth_ >= 0)
      header_name_ += chars(xmlTextReaderConstValue(reader_));
    return true;
  }

  bool element(std::string_view name, int depth) {
    // An empty element such as <game/> gets no end tag event, so any state opened for it would
    // never be closed again.
    const bool empty = xmlTextReaderIsEmptyElement(reader_) == 1;
    if (!root_seen_) {
      root_seen_ = true;
      if (name == "datafile") {
        format_ = DatFormat::datafile;
      } else if (name == "softwarelist") {
        format_ = DatFormat::software_list;
        // A software list carries its name on the root element; a datafile has it in header >
        // name, which comes later.
        const std::string list = attribute("name");
        sink_.dat_format(format_);
        if (!list.empty()) sink_.dat_name(list);
        return true;
      } else {
        return fail(line(), "the root element <" + std::string(name) + "> is neither <datafile> nor <softwarelist>");
      }
      sink_.dat_format(format_);
      return true;
    }
    if (format_ == DatFormat::datafile) {
      if (depth == 1 && (name == "game" || name == "machine")) return set_element(depth, empty);
      if (depth == 1 && name == "header" && !empty) header_depth_ = depth;
      // Only the first name in a header counts, and only directly below it. From here node()
      // collects the text.
      if (depth == 2 && name == "name" && header_depth_ == 1 && !empty && !header_named_) {
        header_named_ = true;
        header_name_depth_ = depth;
      }
      // The set test leaves out a rom element at this depth whose parent is not an open game or
      // machine.
      if (depth == 2 && name == "rom" && set_depth_ == 1) return rom_element();
      return true;
    }
    // With the root at 0, software is at depth 1 and its roms at 4. Only the depth is tested for a
    // rom, not the names of the elements between.
    if (depth == 1 && name == "software") return set_element(depth, empty);
    // software > part > dataarea > rom
    if (depth == 4 && name == "rom" && set_depth_ == 1) return rom_element();
    return true;
  }

  bool set_element(int depth, bool empty) {
    set_ = attribute("name");
    // An empty set holds no roms and sends no end tag, so it is not opened.
    set_depth_ = empty ? -1 : depth;
    return true;
  }

  // Each attribute of the element the reader is at, name and value; the
  // reader is back at the element after.
  template <typename Each>
  void each_attribute(Each each) {
    // Without attributes the reader has not moved, and there is nothing to go back from.
    if (xmlTextReaderMoveToFirstAttribute(reader_) != 1) return;
    do each(chars(xmlTextReaderConstLocalName(reader_)), chars(xmlTextReaderConstValue(reader_)));
    while (xmlTextReaderMoveToNextAttribute(reader_) == 1);
    // Depth, line and emptiness are asked of the current node, so the reader must not be left
    // standing on an attribute.
    xmlTextReaderMoveToElement(reader_);
  }

  std::string attribute(const char* wanted) {
    std::string value;
    each_attribute([&](std::string_view key, std::string_view v) {
      // Copied, because the view points to a string the reader owns and may release as it moves
      // on. A missing attribute comes out the same as an empty one.
      if (key == wanted) value = v;
    });
    return value;
  }

  bool rom_element() {
    // rom_ is reused from one element to the next; without this a ROM lacking a crc would inherit
    // the one before it.
    rom_.clear();
    each_attribute([this](std::string_view key, std::string_view value) { rom_.take(key, value); });
    if (std::optional<std::string> what = take_rom(rom_, set_, sink_)) return fail(line(), *what);
    return true;
  }

  xmlTextReaderPtr reader_;
  // References to the caller's objects, which must outlive the reading.
  const std::string& name_;
  DatSink& sink_;
  DatError& error_;
  XmlErrors errors_;
  bool root_seen_ = false;
  DatFormat format_ = DatFormat::datafile;
  std::string set_;
  // The depth of the open set, or -1 outside one; set_ has meaning only while this is not -1.
  int set_depth_ = -1;
  int header_depth_ = -1;
  int header_name_depth_ = -1;
  // Stays true once a header name has been found, so a later one cannot replace it.
  bool header_named_ = false;
  std::string header_name_;
  RomFields rom_;
};

// The reader's options: no network, no entities from outside, no DTD; the
// lines of nodes past 65535 counted in full.
constexpr int xml_options = XML_PARSE_NONET | XML_PARSE_COMPACT | XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES;

// Takes over the reader and frees it whether the reading succeeds or not. A null reader, from a
// failed creation, is turned into an error here so that callers can pass the creation call
// straight in.
bool read_xml(xmlTextReaderPtr reader, const std::string& name, DatSink& sink, DatError& error) {
  if (reader == nullptr) {
    error = DatError{.file = name, .line = 0, .what = "the XML reader could not start"};
    return false;
  }
  const bool ok = XmlDat(reader, name, sink, error).run();
  xmlFreeTextReader(reader);
  return ok;
}

// ---- The text format ----

// Bytes of the DAT in order, from memory or from a file read in pieces.
class ByteSource {
 public:
  // fd_ stays -1, so fill refuses and the end of the view is the end of the input.
  explicit ByteSource(std::string_view text) : view_(text) {}
  explicit ByteSource(int fd) : fd_(fd), buffer_(1 << 16) {}

  // The next byte, or -1 at the end (and on a read error, which error_number names).
  int next() {
    if (at_ == view_.size() && !fill()) return -1;
    // The cast keeps a byte of 0xFF at 255, distinct from the -1 that means the end.
    return static_cast<unsigned char>(view_[at_++]);
  }
  // As next, but at_ stays, so the same byte is delivered again.
  int peek() {
    if (at_ == view_.size() && !fill()) return -1;
    return static_cast<unsigned char>(view_[at_]);
  }
  int error_number = 0;

 private:
  bool fill() {
    // Memory input has nothing to refill from.
    if (fd_ < 0) return false;
    ssize_t got;
    do got = ::read(fd_, buffer_.data(), buffer_.size());
    while (got < 0 && errno == EINTR);
    // A failed read also looks like the end to next and peek; this number is the only thing that
    // tells them apart.
    if (got < 0) error_number = errno;
    if (got <= 0) return false;
    // The new piece overwrites the old one, which is fully consumed by now, since fill is called
    // only when at_ has reached the end.
    view_ = std::string_view(buffer_.data(), static_cast<size_t>(got));
    at_ = 0;
    return true;
  }

  std::string_view view_;
  size_t at_ = 0;
  int fd_ = -1;
  std::vector<char> buffer_;
};

// bad stands for a quoted text without its closing quote. DatError is already filled by then, so
// callers just return false.
enum class TokenKind : uint8_t { word, open, close, end, bad };

struct Token {
  // token() relies on this default: at the end of the input it returns the token untouched.
  TokenKind kind = TokenKind::end;
  std::string text{};
  unsigned long line = 1;
};

// A recursive reader for blocks of the form name ( key value key ( ... ) ). run reads the block
// names at the top, block the pairs inside, and rom_block or skip_block the blocks nested in
// those. Each is called with the opening parenthesis already read and consumes the closing one.
class TextDat {
 public:
  TextDat(ByteSource& source, const std::string& name, DatSink& sink, DatError& error)
      : in_(source), name_(name), sink_(sink), error_(error) {}

  bool run() {
    sink_.dat_format(DatFormat::text);
    for (;;) {
      Token t = token();
      // The input ended between blocks, which is a success unless a read error caused it.
      if (t.kind == TokenKind::end) return io_ok();
      if (t.kind == TokenKind::bad) return false;
      if (t.kind != TokenKind::word) return fail(t.line, "expected a block's name, as in game (");
      Token open = token();
      if (open.kind == TokenKind::bad) return false;
      if (open.kind != TokenKind::open) return fail(open.line, "expected ( after " + t.text);
      if (!block(t.text)) return false;
    }
  }

 private:
  bool fail(unsigned long at, std::string what) {
    error_ = DatError{.file = name_, .line = at, .what = std::move(what)};
    return false;
  }
  bool io_ok() {
    // Used as io_ok() && fail(...) elsewhere: a read error is reported first and cuts the
    // expression short, otherwise the syntax error is. Either way the result is false.
    if (in_.error_number == 0) return true;
    return fail(line_, std::string("read failed: ") + errno_text(in_.error_number));
  }

  Token token() {
    int c = in_.next();
    while (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (c == '\n') ++line_;
      c = in_.next();
    }
    // Taken after the white space, so the token carries the line it starts on even if a quoted
    // text runs over several.
    Token t{.line = line_};
    if (c < 0) return t;
    if (c == '(') return t.kind = TokenKind::open, t;
    if (c == ')') return t.kind = TokenKind::close, t;
    t.kind = TokenKind::word;
    // Within quotes, spaces, parentheses and line feeds are plain text, and there is no escape
    // character. "" gives a word with empty text.
    if (c == '"') {
      for (;;) {
        c = in_.next();
        if (c < 0) {
          fail(t.line, "a quoted text is not closed");
          t.kind = TokenKind::bad;
          return t;
        }
        if (c == '"') return t;
        if (c == '\n') ++line_;
        t.text += static_cast<char>(c);
      }
    }
    t.text += static_cast<char>(c);
    // Peeks so that the character ending the word is left for the next token: abc) gives the word
    // abc, then the closing parenthesis.
    for (int p = in_.peek();
         p >= 0 && p != ' ' && p != '\t' && p != '\r' && p != '\n' && p != '(' && p != ')' && p != '"'; p = in_.peek())
      t.text += static_cast<char>(in_.next());
    return t;
  }

  // A value after a key: a word, or a block of its own (skipped, or a rom).
  // kind is the block's name; its ( has been read.
  bool block(const std::string& kind) {
    // For a block of any other kind both flags are false: it is still read for its syntax, but
    // nothing in it reaches the sink.
    const bool header = kind == "clrmamepro";
    const bool set = kind == "game" || kind == "machine" || kind == "resource";
    // Rom blocks get the name read so far, so the set's name has to stand ahead of them.
    std::string set_name;
    for (;;) {
      Token key = token();
      if (key.kind == TokenKind::bad) return false;
      if (key.kind == TokenKind::close) return true;
      if (key.kind == TokenKind::end) return io_ok() && fail(key.line, "the " + kind + " block is not closed");
      if (key.kind == TokenKind::open) return fail(key.line, "expected a name before (");
      Token value = token();
      if (value.kind == TokenKind::bad) return false;
      if (value.kind == TokenKind::end) return io_ok() && fail(value.line, "the " + kind + " block is not closed");
      if (value.kind == TokenKind::close) return fail(value.line, key.text + " has no value");
      if (value.kind == TokenKind::open) {
        // Only a rom inside a set is read; any other nested block, or a rom elsewhere, is skipped
        // as a whole.
        if (set && key.text == "rom") {
          if (!rom_block(set_name, value.line)) return false;
        } else if (!skip_block(key.text)) {
          return false;
        }
        continue;
      }
      // Other keys with plain values are read and dropped.
      if (key.text == "name") {
        if (header) sink_.dat_name(value.text);
        if (set) set_name = value.text;
      }
    }
  }

  bool skip_block(const std::string& kind) {
    for (;;) {
      Token t = token();
      if (t.kind == TokenKind::bad) return false;
      if (t.kind == TokenKind::close) return true;
      if (t.kind == TokenKind::end) return io_ok() && fail(t.line, "the " + kind + " block is not closed");
      // An inner block is skipped by its own call, so the closing parenthesis matched here is the
      // right one. Parentheses in quoted text arrive as words and do not count.
      if (t.kind == TokenKind::open && !skip_block(kind)) return false;
    }
  }

  bool rom_block(const std::string& set, unsigned long at) {
    RomFields f;
    for (;;) {
      Token key = token();
      if (key.kind == TokenKind::bad) return false;
      if (key.kind == TokenKind::close) break;
      if (key.kind == TokenKind::end) return io_ok() && fail(key.line, "the rom block is not closed");
      if (key.kind == TokenKind::open) return fail(key.line, "expected a name before (");
      Token value = token();
      if (value.kind == TokenKind::bad) return false;
      // Fields must be plain words: a nested block, a closing parenthesis or the end of the input
      // all fail here.
      if (value.kind != TokenKind::word) return fail(value.line, "the rom's " + key.text + " has no value");
      f.take(key.text, value.text);
    }
    // Reported at the line where the rom block opened, as its fields may be spread over several
    // lines.
    if (std::optional<std::string> what = take_rom(f, set, sink_)) return fail(at, *what);
    return true;
  }

  ByteSource& in_;
  const std::string& name_;
  DatSink& sink_;
  DatError& error_;
  // Advanced only by token(), as it consumes line feeds.
  unsigned long line_ = 1;
};

// Whether the DAT is XML: its first character, past a byte-order mark and
// white space, is '<'.
bool starts_as_xml(std::string_view head) {
  // Without this the three bytes of a UTF-8 mark would hide the '<', and an XML file would go to
  // the text reader.
  if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
  const size_t at = head.find_first_not_of(" \t\r\n");
  return at != std::string_view::npos && head[at] == '<';
}

}  // namespace

bool read_dat_text(std::string_view text, const std::string& name, DatSink& sink, DatError& error) {
  // Looks no further than 4096 bytes, the same stretch read_dat_file examines.
  if (starts_as_xml(text.substr(0, 4096))) {
    // libxml2 takes the length as an int, which a larger size would not fit.
    if (text.size() > static_cast<size_t>(INT32_MAX)) {
      error = DatError{.file = name, .line = 0, .what = "too large to read from memory"};
      return false;
    }
    return read_xml(xmlReaderForMemory(text.data(), static_cast<int>(text.size()), name.c_str(), nullptr, xml_options),
                    name, sink, error);
  }
  ByteSource source(text);
  return TextDat(source, name, sink, error).run();
}

bool read_dat_file(const std::string& path, DatSink& sink, DatError& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = DatError{.file = path, .line = 0, .what = std::string("cannot be opened: ") + errno_text(errno)};
    return false;
  }
  char head[4096];
  ssize_t got;
  // pread leaves the file position at 0, so whichever reader is chosen starts at the first byte.
  // Input that cannot seek, such as a pipe, fails here.
  do got = ::pread(fd, head, sizeof head, 0);
  while (got < 0 && errno == EINTR);
  if (got < 0) {
    // The text is made before the close, which could change errno.
    error = DatError{.file = path, .line = 0, .what = std::string("cannot be read: ") + errno_text(errno)};
    ::close(fd);
    return false;
  }
  bool ok;
  if (starts_as_xml(std::string_view(head, static_cast<size_t>(got)))) {
    // libxml2 does not close a descriptor it was given, so the close below serves both branches.
    ok = read_xml(xmlReaderForFd(fd, path.c_str(), nullptr, xml_options), path, sink, error);
  } else {
    ByteSource source(fd);
    ok = TextDat(source, path, sink, error).run();
  }
  ::close(fd);
  return ok;
}

}  // namespace zek
