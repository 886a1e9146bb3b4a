#pragma once
#include "RmlUi/Core/Element.h"

namespace Rml {

// The document's body element; hidden until shown.
class ElementDocument : public Element {
  public:
    ElementDocument();
    void Show(ModalFlag modal_flag = ModalFlag::None, FocusFlag focus_flag = FocusFlag::Auto);
    void Hide();
    bool IsVisible() const;
    const String &GetSourceURL() const;
};

} // namespace Rml
