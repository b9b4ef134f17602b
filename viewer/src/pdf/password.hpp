#pragma once
// Setting, changing and removing a document's password. PDFium opens protected files but does
// not encrypt, so the whole file is rewritten with qpdf: decrypted with the old password and,
// when there is a new one, encrypted with AES-256 (security handler V5 R6, crypt filter AESV3
// for strings and streams, metadata encrypted, the new password as both user and owner
// password, every permission granted) under a fresh random file key.

#include <expected>
#include <optional>
#include <span>
#include <string>

#include "pdf/bytes.hpp"
#include "pdf/document.hpp"

namespace qv {

// The file read with `old_password` (none: the empty password), decrypted, and written again,
// encrypted for `new_password` when that is present and not empty, else without protection.
// On failure (unreadable file, wrong old password, encryption or write failure) the library's
// error text; nothing else happens. The output's layout (header version, object numbering,
// cross-reference form) is the writer's own; an encrypted result has version 1.7 or above.
std::expected<Bytes, std::string> rewrite_with_password(std::span<const std::uint8_t> bytes,
                                                        const std::optional<std::string>& old_password,
                                                        const std::optional<std::string>& new_password);

// Rewrites the document's bytes for `new_password` and reloads it from them with that password
// (an empty password counts as none and is stored as none). On failure the text, and the
// document is unchanged.
std::expected<void, std::string> apply_password(Document& document, std::optional<std::string> new_password);

// The bytes without protection: returned as they are when they open with `password` and carry
// no security handler, otherwise rewritten without protection (read with `password`). On
// failure the library's error text.
std::expected<Bytes, std::string> decrypt_document_bytes(Bytes bytes, const std::optional<std::string>& password);

}  // namespace qv
