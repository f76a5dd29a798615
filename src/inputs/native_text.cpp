/*
 * Converts between the program's narrow strings and filesystem paths. On Windows, narrow text is
 * read in the active ANSI code page (CP_ACP) and passed through UTF-16 by strict conversions that
 * throw std::system_error instead of substituting characters, while to_library_path produces UTF-8
 * for the file paths handed to libcurl in post_job. On other platforms the native form is already
 * narrow, so each function returns its input unchanged.
 */
#include "inputs/input_set.h"

#ifdef _WIN32
#include <windows.h>

#include <system_error>
#endif

namespace orvane {

#ifdef _WIN32
namespace {

// Both directions share this, so an unmappable character reports the same Windows error code
// whichever way the conversion ran.
[[noreturn]] void no_mapping() {
  throw std::system_error(std::error_code(ERROR_NO_UNICODE_TRANSLATION, std::system_category()));
}

// Two passes: the first call, with no buffer, returns the count of UTF-16 units needed, and the
// second fills a string of exactly that size. MB_ERR_INVALID_CHARS makes a byte sequence that is
// invalid in the code page fail, giving 0, instead of becoming a replacement character.
std::wstring widen(const std::string& text, UINT code_page) {
  // Empty input returns at once, because a zero-length size query also returns 0, which would read
  // as a failure.
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) no_mapping();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      wide.data(), n);
  return wide;
}

std::string narrow(const std::wstring& wide, UINT code_page) {
  if (wide.empty()) return {};
  // UTF-8 takes neither flag nor default-character report; other code pages
  // must refuse best fit and tell when the default character was used.
  const bool utf8 = code_page == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL* report = utf8 ? nullptr : &used_default;
  const int n = WideCharToMultiByte(code_page, flags, wide.data(), static_cast<int>(wide.size()),
                                    nullptr, 0, nullptr, report);
  // For a code page other than UTF-8, an unmappable character does not fail the call: it is
  // replaced by the default character and used_default is set. Checking it refuses the conversion
  // rather than returning altered text.
  if (n <= 0 || used_default) no_mapping();
  std::string text(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(code_page, flags, wide.data(), static_cast<int>(wide.size()), text.data(), n,
                      nullptr, nullptr);
  return text;
}

}  // namespace

std::filesystem::path to_native_path(const std::string& text) {
  return std::filesystem::path(widen(text, CP_ACP));
}

std::string to_narrow_text(const std::filesystem::path& path) {
  return narrow(path.native(), CP_ACP);
}

std::string to_narrow_text(const NativePath& native) {
  return narrow(native, CP_ACP);
}

std::string to_library_path(const NativePath& native) {
  return narrow(native, CP_UTF8);
}

#else

std::filesystem::path to_native_path(const std::string& text) {
  return std::filesystem::path(text);
}

std::string to_narrow_text(const std::filesystem::path& path) {
  return path.native();
}

std::string to_narrow_text(const NativePath& native) {
  return native;
}

std::string to_library_path(const NativePath& native) {
  return native;
}

#endif

}  // namespace orvane
