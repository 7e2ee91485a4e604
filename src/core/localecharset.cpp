// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/localecharset.h"

#include <langinfo.h>
#include <locale.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <vector>

namespace quip {

std::string LocaleCharset() {
    // A locale object of its own: the program's global locale stays as it is.
    // POSIX's no-locale is (locale_t)0; locale_t need not be a pointer.
    // NOLINTBEGIN(modernize-use-nullptr)
    locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) {
        locale = ::newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    }
    std::string name = locale != static_cast<locale_t>(0) ? ::nl_langinfo_l(CODESET, locale) : "";
    if (locale != static_cast<locale_t>(0)) {
        ::freelocale(locale);
    }
    // NOLINTEND(modernize-use-nullptr)
    return name.empty() ? "ANSI_X3.4-1968" : name;
}

struct Charset::Converter {
    UConverter* converter = nullptr;
    ~Converter() { ucnv_close(converter); }
};

std::optional<Charset> Charset::Named(const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    auto converter = std::make_shared<Converter>();
    converter->converter = ucnv_open(name.c_str(), &status);
    if (U_FAILURE(status) || converter->converter == nullptr) {
        return std::nullopt;
    }
    // "?" for what the set cannot hold (ICU's own stand-in is often Ctrl-Z),
    // U+FFFD for bytes that are no character.
    ucnv_setSubstChars(converter->converter, "?", 1, &status);
    ucnv_setFromUCallBack(converter->converter, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr,
                          nullptr, &status);
    ucnv_setToUCallBack(converter->converter, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr,
                        nullptr, &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    Charset charset;
    charset.m_converter = std::move(converter);
    return charset;
}

std::string Charset::encode(std::u16string_view text) const {
    UConverter* converter = m_converter->converter;
    ucnv_resetFromUnicode(converter);
    std::string out;
    out.resize(static_cast<std::size_t>(
        UCNV_GET_MAX_BYTES_FOR_STRING(text.size(), ucnv_getMaxCharSize(converter))));
    UErrorCode status = U_ZERO_ERROR;
    const auto length = ucnv_fromUChars(converter, out.data(), static_cast<int32_t>(out.size()),
                                        reinterpret_cast<const UChar*>(text.data()),
                                        static_cast<int32_t>(text.size()), &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

std::u16string Charset::decode(std::string_view bytes) const {
    UConverter* converter = m_converter->converter;
    ucnv_resetToUnicode(converter);
    // At most one UTF-16 unit per byte, or two for a byte that stands for a
    // character beyond the first plane.
    std::u16string out(2 * bytes.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const auto length = ucnv_toUChars(converter, reinterpret_cast<UChar*>(out.data()),
                                      static_cast<int32_t>(out.size()), bytes.data(),
                                      static_cast<int32_t>(bytes.size()), &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

}  // namespace quip
