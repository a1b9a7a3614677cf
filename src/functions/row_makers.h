// Short makers for compile rows and the text-operand readers that several row files share.
//
// A row file brings these in with `using namespace rows;` inside its own anonymous
// namespace, so its row tables read as one line a func code.
#pragma once

#include <cstdint>
#include <span>

#include "exec/compiler.h"
#include "exec/exec.h"
#include "text/text.h"

namespace mokel::rows {

inline CompileRow row(int32_t code, Form form, ExprType operand, HandlerRef h) {
  CompileRow r;
  r.code = code;
  r.form = form;
  r.operand = operand;
  r.handler = h;
  return r;
}
// A row with no operand.
inline CompileRow none(int32_t code, HandlerRef h) { return row(code, Form::None, ExprType::Number, h); }
// A row with one operand of the named type.
inline CompileRow with_number(int32_t code, HandlerRef h) { return row(code, Form::Operand, ExprType::Number, h); }
inline CompileRow with_text(int32_t code, HandlerRef h) { return row(code, Form::Operand, ExprType::Text, h); }
inline CompileRow with_logic(int32_t code, HandlerRef h) { return row(code, Form::Operand, ExprType::Logic, h); }
// A row whose operands are the item's parameters p, each read by its own code.
inline CompileRow params(int32_t code, HandlerRef h, std::span<const ParamSpec> p) {
  CompileRow r;
  r.code = code;
  r.form = Form::Params;
  r.handler = h;
  r.params = p;
  return r;
}

// The handler's text operand, as the program gives it.
inline Text text_operand() {
  Text t;
  run_value(t);
  return t;
}
// The text operand trimmed at both ends: names of files and folders given to an operation.
inline Text trimmed_text_operand() {
  Text t = text_operand();
  t.trim_left();
  t.trim_right();
  return t;
}

}  // namespace mokel::rows
