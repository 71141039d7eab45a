// SPDX-License-Identifier: BSD-2-Clause
#include "kit_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {

void PrintAndAbort(const std::string& message) {
    std::fprintf(stderr, "test kit: %s\n", message.c_str());
    std::abort();
}

// Initialized with a constant address, so a handler installed by another file's static initializer
// is not overwritten later.
KitFailureHandler Handler = PrintAndAbort;

// The C library's "e" keeps the file from a program that a test starts while it is open; the
// Windows C library has no such flag and its handles are not inherited unless asked for.
#ifdef _WIN32
constexpr const char* WriteMode = "wb";
// Binary mode matters here: text mode on Windows would translate CR LF and take 0x1A as the end of
// the file.
constexpr const char* ReadMode = "rb";
#else
constexpr const char* WriteMode = "wbe";
constexpr const char* ReadMode = "rbe";
#endif

// Takes the error as an argument because later library calls may change errno before the message
// is built.
void Failed(const char* what, const std::string& path, int error) {
    KitFailure(std::string("cannot ") + what + " " + path + ": " + std::strerror(error));
}

std::FILE* Open(const std::string& path, const char* mode) {
#ifdef _WIN32
    return _wfopen(WideName(path).c_str(), WideName(mode).c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

} // namespace

#ifdef _WIN32
// Decodes one character per round, and puts U+FFFD for a byte that starts no well-formed one.
std::wstring WideName(const std::string& name) {
    std::wstring wide;
    for (std::size_t i = 0; i < name.size();) {
        auto lead = static_cast<unsigned char>(name[i]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // The mask strips the length bits from the lead byte, leaving 0x0F for three bytes. E2 82
        // AC thus runs 0x2, 0x82, 0x20AC.
        char32_t value = length == 1 ? lead : lead & (0x7F >> length);
        // C0 and C1 could only begin overlong forms, and leads above F4 pass U+10FFFF. The length
        // test keeps the loop below from reading behind the end of the name.
        bool formed = lead < 0x80 || (lead >= 0xC2 && lead <= 0xF4 && i + length <= name.size());
        for (std::size_t k = 1; formed && k < length; ++k) {
            auto next = static_cast<unsigned char>(name[i + k]);
            formed = (next & 0xC0) == 0x80;
            value = value << 6 | (next & 0x3F);
        }
        constexpr char32_t Lowest[] = {0, 0, 0x80, 0x800, 0x10000};
        // Lowest is indexed by length and rejects overlong forms: E0 80 80 gives 0, below 0x800.
        // Surrogate values pass, so ED A0 80 becomes the single unit D800.
        if (!formed || value < Lowest[length] || value > 0x10FFFF) {
            wide += L'\xFFFD';
            // Skips one byte only, since the next may begin a good character: C3 41 gives U+FFFD
            // and then A.
            ++i;
            continue;
        }
        if (value > 0xFFFF) {
            // Splits the value into a surrogate pair: U+1F600 leaves 0xF600, which gives D83D and
            // DE00.
            wide += static_cast<wchar_t>(0xD800 + ((value - 0x10000) >> 10));
            wide += static_cast<wchar_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
        } else {
            wide += static_cast<wchar_t>(value);
        }
        i += length;
    }
    return wide;
}

std::string NarrowName(const std::wstring& name) {
    std::string narrow;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char32_t value = static_cast<char16_t>(name[i]);
        // A high surrogate joins only with a low one right behind it, which ++i then consumes. An
        // unpaired one falls through to the three-byte form.
        if (value >= 0xD800 && value <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
            name[i + 1] <= 0xDFFF)
            value =
                0x10000 + ((value - 0xD800) << 10) + (static_cast<char16_t>(name[++i]) - 0xDC00);
        if (value < 0x80) {
            narrow += static_cast<char>(value);
        } else if (value < 0x800) {
            narrow += static_cast<char>(0xC0 | value >> 6);
            narrow += static_cast<char>(0x80 | (value & 0x3F));
        } else if (value < 0x10000) {
            narrow += static_cast<char>(0xE0 | value >> 12);
            narrow += static_cast<char>(0x80 | (value >> 6 & 0x3F));
            narrow += static_cast<char>(0x80 | (value & 0x3F));
        } else {
            narrow += static_cast<char>(0xF0 | value >> 18);
            narrow += static_cast<char>(0x80 | (value >> 12 & 0x3F));
            narrow += static_cast<char>(0x80 | (value >> 6 & 0x3F));
            narrow += static_cast<char>(0x80 | (value & 0x3F));
        }
    }
    return narrow;
}
#endif

void SetKitFailureHandler(KitFailureHandler handler) {
    Handler = handler ? handler : PrintAndAbort;
}

// The handler may return, so each helper below has to finish in an orderly way after reporting.
void KitFailure(const std::string& message) {
    Handler(message);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::FILE* file = Open(path, WriteMode);
    if (!file) {
        Failed("write", path, errno);
        return;
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int error = errno;
    // fclose writes out what is still buffered, so a full disk may show only here. It runs after a
    // failed fwrite too, but the earlier error is the one kept.
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written)
        Failed("write", path, error);
}

std::string ReadFile(const std::string& path) {
    std::string bytes;
    std::FILE* file = Open(path, ReadMode);
    if (!file) {
        Failed("read", path, errno);
        return bytes;
    }
    char block[4096];
    while (std::size_t got = std::fread(block, 1, sizeof block, file))
        bytes.append(block, got);
    // fread answers 0 at the end and on an error alike; ferror tells them apart. The bytes read
    // before the error are still returned.
    if (std::ferror(file))
        Failed("read", path, errno);
    std::fclose(file);
    return bytes;
}

// The removal is tried even when the read failed, so a missing file is reported twice if the
// handler returns.
std::string TakeFile(const std::string& path) {
    std::string bytes = ReadFile(path);
#ifdef _WIN32
    if (_wremove(WideName(path).c_str()) != 0)
#else
    if (std::remove(path.c_str()) != 0)
#endif
        Failed("remove", path, errno);
    return bytes;
}

// A lookup that fails for whatever reason counts as no entry, and KitFailure is not called.
bool PathExists(const std::string& path) {
#ifdef _WIN32
    return GetFileAttributesW(WideName(path).c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
#endif
}
