// `mokel elements`: the reference of every built-in element, printed from the element table
// together with what this build runs (whether the compile tables, once every subsystem has
// added its rows, compile the element's code).
//
//   mokel elements                      every element, one a line
//   mokel elements NAME                 one element in full (exit 2 when there is none)
//   mokel elements --markdown           the generated part of docs/elements.md, on stdout
//   mokel elements --markdown FILE      rewrites that part of FILE, keeping the rest
//   mokel elements --markdown FILE --check
//                                       exit 1 when FILE's generated part is out of date
#pragma once

#include <string>
#include <vector>

namespace mokel::cli {

int cmd_elements(const std::vector<std::string>& args);

// The generated part of docs/elements.md, its two marker lines included.
std::string elements_markdown();
// `document` with its generated part replaced by `generated`; a document without the
// markers gets the part appended.
std::string with_generated_part(const std::string& document, const std::string& generated);

}  // namespace mokel::cli
