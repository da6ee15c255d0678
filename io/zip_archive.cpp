#include "io/zip_archive.h"

#include <isa-l/igzip_lib.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>

#include "host/ascii.h"
#include "io/message_places.h"
#include "io/workbook_file.h"

namespace lumbrel::io {
namespace {

std::string ZipErrorText(zip_error_t* error) {
  const char* text = zip_error_strerror(error);
  return text ? text : "unknown zip error";
}

base::Message ZipSays(const std::string& text) { return base::Message::Verbatim(text); }

struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

}  // namespace

ZipReader::ZipReader(std::string bytes, std::string name, InflateLimits limits)
    : bytes_(std::move(bytes)), name_(std::move(name)), limits_(limits) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &error);
  if (!source) {
    std::string text = ZipErrorText(&error);
    zip_error_fini(&error);
    throw ReadError(InFile(name_, ZipSays(text)));
  }
  archive_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!archive_) {
    int code = zip_error_code_zip(&error);
    base::Message text = code == ZIP_ER_NOZIP
                             ? base::Message(base::N_("not a .xlsx file (no zip package)"))
                             : base::Message(base::N_("corrupt package: %1$s"), {ZipErrorText(&error)});
    zip_source_free(source);
    zip_error_fini(&error);
    throw ReadError(InFile(name_, std::move(text)));
  }
  zip_error_fini(&error);
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  if (count < 0 || static_cast<uint64_t>(count) > limits_.max_parts) {
    zip_discard(archive_);
    archive_ = nullptr;
    throw ReadError({base::N_("%1$s: the package has %2$s parts, more than a workbook holds (at most %3$s)"),
                     {name_, count, limits_.max_parts}});
  }
  names_.reserve(static_cast<size_t>(count));
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* entry = zip_get_name(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    names_.push_back(entry ? entry : "");
    const auto index = static_cast<uint64_t>(i);
    if (!by_name_.emplace(names_.back(), index).second) {
      std::string twice = names_.back();
      zip_discard(archive_);
      archive_ = nullptr;
      throw ReadError(InFile(name_, {base::N_("corrupt package: two parts are named %1$s"), {twice}}));
    }
    auto [it, added] = by_folded_name_.emplace(host::AsciiLowercase(names_.back()), index);
    if (!added) it->second = kAmbiguous;
  }
  read_whole_.assign(names_.size(), false);
}

std::string ZipReader::TakeBytes() {
  if (archive_) zip_discard(archive_);
  archive_ = nullptr;
  return std::move(bytes_);
}

ZipReader::~ZipReader() {
  if (archive_) zip_discard(archive_);
}

std::optional<uint64_t> ZipReader::Index(std::string_view part) const {
  if (auto it = by_name_.find(std::string(part)); it != by_name_.end()) return it->second;
  // Package part names are case-insensitive; a name that two entries share but for case is
  // found only exactly.
  if (auto it = by_folded_name_.find(host::AsciiLowercase(part)); it != by_folded_name_.end() && it->second != kAmbiguous) {
    return it->second;
  }
  return std::nullopt;
}

std::optional<std::string> ZipReader::EntryName(std::string_view part) const {
  const auto index = Index(part);
  if (!index) return std::nullopt;
  return names_[*index];
}

bool ZipReader::Has(std::string_view part) const { return Index(part).has_value(); }

uint64_t ZipReader::DeclaredSize(std::string_view part) const {
  auto index = Index(part);
  if (!index) return 0;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_, *index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return 0;
  return st.size;
}

void ZipReader::Stream(std::string_view part, const std::function<void(std::string_view chunk)>& consume) {
  auto index = Index(part);
  const auto failed = [&](base::Message what) { return ReadError(InPart(name_, part, std::move(what))); };
  if (!index) throw ReadError(InFile(name_, {base::N_("the package has no part %1$s"), {part}}));
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_, *index, 0, &st) != 0) throw failed(base::N_("unreadable entry"));
  uint64_t compressed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
  uint64_t declared = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
  // The declared sizes are checked before anything is inflated, and the bytes are counted
  // while inflating as well, since a header can lie.
  auto too_big = [&](uint64_t bytes) {
    if (inflated_ + bytes > limits_.max_total_bytes) return true;
    return bytes > limits_.ratio_floor && compressed > 0 && bytes / compressed > limits_.max_ratio;
  };
  if (too_big(declared)) {
    throw failed({base::N_("the part unpacks to %1$s bytes, beyond what a workbook may hold (a zip bomb?)"), {declared}});
  }
  const bool deflated = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_DEFLATE &&
                        (st.valid & ZIP_STAT_CRC) && !((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE);
  uint64_t part_bytes = 0;
  auto take = [&](const char* data, size_t n) {
    part_bytes += n;
    if (too_big(part_bytes)) {
      throw failed(base::N_("the part unpacks to more than its header says or than a workbook may hold (a zip bomb?)"));
    }
    consume(std::string_view(data, n));
  };
  std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive_, *index, deflated ? ZIP_FL_COMPRESSED : 0));
  if (!file) throw failed(ZipSays(ZipErrorText(zip_get_error(archive_))));
  auto read = [&](char* into, size_t size) {
    zip_int64_t n = zip_fread(file.get(), into, size);
    if (n < 0) {
      throw failed({base::N_("corrupt or truncated data (%1$s)"), {ZipErrorText(zip_file_get_error(file.get()))}});
    }
    return static_cast<size_t>(n);
  };
  if (!deflated) {
    std::string buffer(1 << 16, '\0');
    while (size_t n = read(buffer.data(), buffer.size())) take(buffer.data(), n);
    inflated_ += part_bytes;
    // The library checks the checksum once the data has been read to its end.
    read_whole_[*index] = true;
    return;
  }

  // The raw deflate stream through ISA-L, the CRC computed on the way and checked at the end, as
  // libzip checks the parts it inflates itself.
  std::string in(1 << 16, '\0'), out(1 << 18, '\0');
  inflate_state state;
  isal_inflate_init(&state);
  state.crc_flag = ISAL_GZIP_NO_HDR;
  bool input_done = false;
  for (;;) {
    if (state.avail_in == 0 && !input_done) {
      const size_t n = read(in.data(), in.size());
      input_done = n == 0;
      state.next_in = reinterpret_cast<uint8_t*>(in.data());
      state.avail_in = static_cast<uint32_t>(n);
    }
    state.next_out = reinterpret_cast<uint8_t*>(out.data());
    state.avail_out = static_cast<uint32_t>(out.size());
    const int status = isal_inflate(&state);
    if (status != ISAL_DECOMP_OK) throw failed(base::N_("corrupt data (the deflate stream is broken)"));
    const size_t produced = out.size() - state.avail_out;
    if (produced > 0) take(out.data(), produced);
    if (state.block_state == ISAL_BLOCK_FINISH) break;
    if (produced == 0 && state.avail_in == 0 && input_done) {
      throw failed(base::N_("corrupt or truncated data (the deflate stream ends early)"));
    }
  }
  if (part_bytes != declared) {
    throw failed({base::N_("corrupt data (%1$s bytes where the package says %2$s)"), {part_bytes, declared}});
  }
  if (state.crc != st.crc) throw failed(base::N_("corrupt data (CRC error)"));
  inflated_ += part_bytes;
  read_whole_[*index] = true;
}

void ZipReader::CheckPart(std::string_view part) {
  const uint64_t inflated = inflated_;
  try {
    Stream(part, [](std::string_view) {});
  } catch (...) {
    inflated_ = inflated;
    throw;
  }
  inflated_ = inflated;
}

void ZipReader::VerifyUnread() {
  for (size_t i = 0; i < names_.size(); ++i) {
    if (read_whole_[i] || names_[i].empty() || names_[i].back() == '/') continue;
    Stream(names_[i], [](std::string_view) {});
  }
}

std::string ZipReader::Read(std::string_view part) {
  std::string out;
  uint64_t declared = DeclaredSize(part);
  auto too_big = [&] {
    return ReadError(
        InPart(name_, part,
               {base::N_("the part unpacks to more than %1$s MiB, beyond what a workbook part may hold"),
                {limits_.max_small_part_bytes >> 20}}));
  };
  if (declared > limits_.max_small_part_bytes) throw too_big();
  out.reserve(declared);
  Stream(part, [&](std::string_view chunk) {
    if (out.size() + chunk.size() > limits_.max_small_part_bytes) throw too_big();
    out.append(chunk);
  });
  return out;
}

// --- writing ---

// A part compressed already: its stat says so (method, sizes, CRC), and libzip then writes the
// bytes as they are, as it does for a part copied from another package.
struct ZipWriter::Deflated {
  DeflateStream stream;
  size_t piece = 0, offset = 0;
  zip_error_t error;

  static zip_int64_t Callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* d = static_cast<Deflated*>(userdata);
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        d->piece = d->offset = 0;
        return 0;
      case ZIP_SOURCE_READ: {
        const auto& pieces = d->stream.pieces();
        while (d->piece < pieces.size() && d->offset == pieces[d->piece].size()) {
          ++d->piece;
          d->offset = 0;
        }
        if (d->piece == pieces.size()) return 0;
        const std::string& p = pieces[d->piece];
        const size_t n = std::min<size_t>(len, p.size() - d->offset);
        std::memcpy(data, p.data() + d->offset, n);
        d->offset += n;
        return static_cast<zip_int64_t>(n);
      }
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
        st->size = d->stream.size();
        st->comp_size = d->stream.compressed_size();
        st->comp_method = ZIP_CM_DEFLATE;
        st->crc = d->stream.crc();
        st->encryption_method = ZIP_EM_NONE;
        return sizeof(*st);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&d->error, data, len);
      case ZIP_SOURCE_FREE:
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      default:
        zip_error_set(&d->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }
};

// The package's own file, as the zip library sees it: a source it writes into (at offsets, to
// fill in sizes afterwards), backed by the sink. The library thus writes no file of its own
// beside the target, which a signal could leave behind.
struct ZipWriter::Target {
  PackageSink& sink;
  uint64_t offset = 0;
  uint64_t size = 0;
  zip_error_t error;
  std::exception_ptr failure;

  explicit Target(PackageSink& s) : sink(s) { zip_error_init(&error); }
  ~Target() { zip_error_fini(&error); }

  static zip_int64_t Callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* t = static_cast<Target*>(userdata);
    try {
      switch (cmd) {
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
        case ZIP_SOURCE_COMMIT_WRITE:
          return 0;
        case ZIP_SOURCE_READ:
          return 0;  // a new package: there is nothing to read
        case ZIP_SOURCE_STAT: {
          auto* st = static_cast<zip_stat_t*>(data);
          zip_stat_init(st);
          st->size = 0;
          st->valid |= ZIP_STAT_SIZE;
          return sizeof(*st);
        }
        case ZIP_SOURCE_SEEK:
          return 0;
        case ZIP_SOURCE_TELL:
          return 0;
        case ZIP_SOURCE_BEGIN_WRITE:
        case ZIP_SOURCE_ROLLBACK_WRITE:
        case ZIP_SOURCE_REMOVE:
          t->sink.Truncate(0);
          t->offset = t->size = 0;
          return 0;
        case ZIP_SOURCE_WRITE:
          t->sink.WriteAt(t->offset, std::string_view(static_cast<const char*>(data), len));
          t->offset += len;
          t->size = std::max(t->size, t->offset);
          return static_cast<zip_int64_t>(len);
        case ZIP_SOURCE_SEEK_WRITE: {
          auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &t->error);
          if (!args) return -1;
          const zip_int64_t at = zip_source_seek_compute_offset(t->offset, t->size, data, len, &t->error);
          if (at < 0) return -1;
          t->offset = static_cast<uint64_t>(at);
          return 0;
        }
        case ZIP_SOURCE_TELL_WRITE:
          return static_cast<zip_int64_t>(t->offset);
        case ZIP_SOURCE_ERROR:
          return zip_error_to_data(&t->error, data, len);
        case ZIP_SOURCE_SUPPORTS:
          return zip_source_make_command_bitmap(
              ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
              ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE,
              ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE,
              ZIP_SOURCE_REMOVE, -1);
        default:
          zip_error_set(&t->error, ZIP_ER_OPNOTSUPP, 0);
          return -1;
      }
    } catch (...) {
      t->failure = std::current_exception();
      zip_error_set(&t->error, ZIP_ER_WRITE, 0);
      return -1;
    }
  }
};

ZipWriter::ZipWriter(PackageSink& sink, std::string name)
    : target_(std::make_unique<Target>(sink)), path_(std::move(name)) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(&Target::Callback, target_.get(), &error);
  if (source) archive_ = zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive_) {
    std::string text = ZipErrorText(&error);
    if (source) zip_source_free(source);
    zip_error_fini(&error);
    throw WriteError(InFile(path_, ZipSays(text)));
  }
  zip_error_fini(&error);
}

ZipWriter::~ZipWriter() {
  if (archive_) zip_discard(archive_);
}

void ZipWriter::Add(const std::string& part, std::string data) {
  buffers_.push_back(std::make_unique<std::string>(std::move(data)));
  const std::string& kept = *buffers_.back();
  zip_source_t* source = zip_source_buffer(archive_, kept.data(), kept.size(), 0);
  if (!source) throw WriteError(InFile(path_, ZipSays(ZipErrorText(zip_get_error(archive_)))));
  zip_int64_t index = zip_file_add(archive_, part.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) {
    zip_source_free(source);
    throw WriteError(InPart(path_, part, ZipSays(ZipErrorText(zip_get_error(archive_)))));
  }
}

void ZipWriter::AddDeflated(const std::string& part, DeflateStream stream) {
  deflated_.push_back(std::make_unique<Deflated>());
  Deflated& d = *deflated_.back();
  d.stream = std::move(stream);
  zip_error_init(&d.error);
  zip_source_t* source = zip_source_function(archive_, &Deflated::Callback, &d);
  if (!source) throw WriteError(InFile(path_, ZipSays(ZipErrorText(zip_get_error(archive_)))));
  if (zip_file_add(archive_, part.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
    zip_source_free(source);
    throw WriteError(InPart(path_, part, ZipSays(ZipErrorText(zip_get_error(archive_)))));
  }
}

void ZipWriter::CopyFrom(const ZipReader& source, const std::string& part) {
  auto from = source.Index(part);
  if (!from) throw WriteError(InFile(path_, {base::N_("the source package has no part %1$s"), {part}}));
  // ZIP_FL_COMPRESSED hands the data over still deflated: it is neither inflated (a hostile
  // part cannot blow up here) nor recompressed.
  zip_source_t* src = zip_source_zip(archive_, source.handle(), *from, ZIP_FL_COMPRESSED, 0, -1);
  if (!src) throw WriteError(InPart(path_, part, ZipSays(ZipErrorText(zip_get_error(archive_)))));
  if (zip_file_add(archive_, part.c_str(), src, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE) < 0) {
    zip_source_free(src);
    throw WriteError(InPart(path_, part, ZipSays(ZipErrorText(zip_get_error(archive_)))));
  }
}

void ZipWriter::Finish() {
  int result = zip_close(archive_);
  if (result != 0) {
    std::string text = ZipErrorText(zip_get_error(archive_));
    if (target_->failure) {
      zip_discard(archive_);
      archive_ = nullptr;
      std::rethrow_exception(target_->failure);
    }
    zip_discard(archive_);
    archive_ = nullptr;
    throw WriteError(InFile(path_, ZipSays(text)));
  }
  archive_ = nullptr;
  for (auto& d : deflated_) zip_error_fini(&d->error);
}

}  // namespace lumbrel::io
