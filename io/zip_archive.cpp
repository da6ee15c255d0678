#include "io/zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>

#include "host/ascii.h"
#include "io/workbook_file.h"

namespace lumbrel::io {
namespace {

std::string ZipErrorText(zip_error_t* error) {
  const char* text = zip_error_strerror(error);
  return text ? text : "unknown zip error";
}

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
    throw ReadError(name_ + ": " + text);
  }
  archive_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!archive_) {
    int code = zip_error_code_zip(&error);
    std::string text = code == ZIP_ER_NOZIP ? "not a .xlsx file (no zip package)" : "corrupt package: " + ZipErrorText(&error);
    zip_source_free(source);
    zip_error_fini(&error);
    throw ReadError(name_ + ": " + text);
  }
  zip_error_fini(&error);
  zip_int64_t count = zip_get_num_entries(archive_, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* entry = zip_get_name(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    names_.push_back(entry ? entry : "");
  }
}

ZipReader::~ZipReader() {
  if (archive_) zip_discard(archive_);
}

std::optional<uint64_t> ZipReader::Index(std::string_view part) const {
  for (size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == part) return i;
  }
  // Package part names are case-insensitive.
  for (size_t i = 0; i < names_.size(); ++i) {
    if (host::EqualsIgnoringAsciiCase(names_[i], part)) return i;
  }
  return std::nullopt;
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
  std::string where = name_ + ": " + std::string(part);
  if (!index) throw ReadError(name_ + ": the package has no part " + std::string(part));
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_, *index, 0, &st) != 0) throw ReadError(where + ": unreadable entry");
  uint64_t compressed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
  uint64_t declared = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
  // The declared sizes are checked before anything is inflated, and the bytes are counted
  // while inflating as well, since a header can lie.
  auto too_big = [&](uint64_t bytes) {
    if (inflated_ + bytes > limits_.max_total_bytes) return true;
    return bytes > limits_.ratio_floor && compressed > 0 && bytes / compressed > limits_.max_ratio;
  };
  if (too_big(declared)) {
    throw ReadError(where + ": the part unpacks to " + std::to_string(declared) +
                    " bytes, beyond what a workbook may hold (a zip bomb?)");
  }
  std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive_, *index, 0));
  if (!file) throw ReadError(where + ": " + ZipErrorText(zip_get_error(archive_)));
  std::string buffer(1 << 16, '\0');
  uint64_t part_bytes = 0;
  for (;;) {
    zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
    if (n < 0) throw ReadError(where + ": corrupt or truncated data (" + ZipErrorText(zip_file_get_error(file.get())) + ")");
    if (n == 0) break;
    part_bytes += static_cast<uint64_t>(n);
    if (too_big(part_bytes)) {
      throw ReadError(where + ": the part unpacks to more than its header says or than a workbook may hold (a zip bomb?)");
    }
    consume(std::string_view(buffer.data(), static_cast<size_t>(n)));
  }
  inflated_ += part_bytes;
}

std::string ZipReader::Read(std::string_view part) {
  std::string out;
  uint64_t declared = DeclaredSize(part);
  auto too_big = [&] {
    return ReadError(name_ + ": " + std::string(part) + ": the part unpacks to more than " +
                     std::to_string(limits_.max_small_part_bytes >> 20) + " MiB, beyond what a workbook part may hold");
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

struct ZipWriter::Generator {
  std::function<bool(std::string& out)> next;
  std::string pending;
  size_t offset = 0;
  bool done = false;
  zip_error_t error;
  std::exception_ptr failure;

  static zip_int64_t Callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* g = static_cast<Generator*>(userdata);
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        return 0;
      case ZIP_SOURCE_READ: {
        try {
          while (g->offset == g->pending.size() && !g->done) {
            g->pending.clear();
            g->offset = 0;
            g->done = !g->next(g->pending);
          }
        } catch (...) {
          g->failure = std::current_exception();
          zip_error_set(&g->error, ZIP_ER_INTERNAL, 0);
          return -1;
        }
        size_t n = std::min<size_t>(len, g->pending.size() - g->offset);
        std::memcpy(data, g->pending.data() + g->offset, n);
        g->offset += n;
        return static_cast<zip_int64_t>(n);
      }
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        return sizeof(*st);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&g->error, data, len);
      case ZIP_SOURCE_FREE:
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      default:
        zip_error_set(&g->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }
};

ZipWriter::ZipWriter(const std::string& path) : path_(path) {
  int code = 0;
  archive_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive_) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = ZipErrorText(&error);
    zip_error_fini(&error);
    throw WriteError(path + ": " + text);
  }
}

ZipWriter::~ZipWriter() {
  if (archive_) zip_discard(archive_);
}

void ZipWriter::Add(const std::string& part, std::string data) {
  buffers_.push_back(std::make_unique<std::string>(std::move(data)));
  const std::string& kept = *buffers_.back();
  zip_source_t* source = zip_source_buffer(archive_, kept.data(), kept.size(), 0);
  if (!source) throw WriteError(path_ + ": " + ZipErrorText(zip_get_error(archive_)));
  zip_int64_t index = zip_file_add(archive_, part.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) {
    zip_source_free(source);
    throw WriteError(path_ + ": " + part + ": " + ZipErrorText(zip_get_error(archive_)));
  }
}

void ZipWriter::AddGenerated(const std::string& part, std::function<bool(std::string& out)> next) {
  generators_.push_back(std::make_unique<Generator>());
  Generator& g = *generators_.back();
  g.next = std::move(next);
  zip_error_init(&g.error);
  zip_source_t* source = zip_source_function(archive_, &Generator::Callback, &g);
  if (!source) throw WriteError(path_ + ": " + ZipErrorText(zip_get_error(archive_)));
  zip_int64_t index = zip_file_add(archive_, part.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) {
    zip_source_free(source);
    throw WriteError(path_ + ": " + part + ": " + ZipErrorText(zip_get_error(archive_)));
  }
  // Level 1 deflates the big sheet several times faster than the default, for a file a little larger.
  zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
}

void ZipWriter::CopyFrom(const ZipReader& source, const std::string& part) {
  auto from = source.Index(part);
  if (!from) throw WriteError(path_ + ": the source package has no part " + part);
  // ZIP_FL_COMPRESSED hands the data over still deflated: it is neither inflated (a hostile
  // part cannot blow up here) nor recompressed.
  zip_source_t* src = zip_source_zip(archive_, source.handle(), *from, ZIP_FL_COMPRESSED, 0, -1);
  if (!src) throw WriteError(path_ + ": " + part + ": " + ZipErrorText(zip_get_error(archive_)));
  if (zip_file_add(archive_, part.c_str(), src, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE) < 0) {
    zip_source_free(src);
    throw WriteError(path_ + ": " + part + ": " + ZipErrorText(zip_get_error(archive_)));
  }
}

void ZipWriter::Finish() {
  int result = zip_close(archive_);
  if (result != 0) {
    std::string text = ZipErrorText(zip_get_error(archive_));
    for (auto& g : generators_) {
      if (g->failure) {
        zip_discard(archive_);
        archive_ = nullptr;
        std::rethrow_exception(g->failure);
      }
    }
    zip_discard(archive_);
    archive_ = nullptr;
    throw WriteError(path_ + ": " + text);
  }
  archive_ = nullptr;
  for (auto& g : generators_) zip_error_fini(&g->error);
}

}  // namespace lumbrel::io
