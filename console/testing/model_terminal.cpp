/*
 * Picks, names and builds the terminal models the display tests run on, one build flag deciding
 * both which kinds are listed and which can be made.
 */
#include "console/testing/model_terminal.h"

#include <ostream>

#include "console/testing/vt_model.h"
#ifdef ZORVIK_HAVE_LIBVTERM
#include "console/testing/vterm_model.h"
#endif

namespace zorvik::vt {

std::string ModelTerminal::Row(int row, int from, int to) const {
  if (to == 0) {
    to = columns();
  }
  std::string text;
  // Cells are UTF-8 strings, so the text may hold more bytes than columns: ten cells of a
  // three-byte glyph give 30.
  for (int c = from; c <= to; ++c) {
    text += Cell(row, c);
  }
  return text;
}

std::vector<ModelKind> ModelKinds() {
#ifdef ZORVIK_HAVE_LIBVTERM
  return {ModelKind::Project, ModelKind::Libvterm};
#else
  return {ModelKind::Project};
#endif
}

std::string_view ModelName(ModelKind kind) {
  return kind == ModelKind::Libvterm ? "libvterm" : "project";
}

void PrintTo(ModelKind kind, std::ostream* out) { *out << ModelName(kind); }

std::unique_ptr<ModelTerminal> MakeModelTerminal(ModelKind kind, int columns, int rows,
                                                 const std::string& fill) {
#ifdef ZORVIK_HAVE_LIBVTERM
  if (kind == ModelKind::Libvterm) {
    return std::make_unique<VtermTerminal>(columns, rows, fill);
  }
#endif
  (void)kind;
  // In a build without libvterm, either kind ends here and gets the project's model.
  return std::make_unique<Terminal>(columns, rows, fill);
}

}  // namespace zorvik::vt
