// The disassembler: program image bytes in, program source text out, such that assembling
// the text gives the same image bytes again.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace mokel {

// Writes the image as source. Most images come out in the structured form (functions,
// declarations and commands by name); an image whose trees that form cannot express (an
// unbalanced tree, items outside any function, ...) comes out as explicit item records.
// False with a message when the image cannot be decoded.
bool disassemble(std::span<const uint8_t> image_bytes, std::string& source_out, std::string& error);

// True when the bytes look like program source rather than a program image or an executable:
// text without NUL bytes that does not start with the image magic.
bool looks_like_source(std::span<const uint8_t> file_bytes);

}  // namespace mokel
