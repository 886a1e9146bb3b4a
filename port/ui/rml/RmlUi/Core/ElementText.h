#pragma once
#include "RmlUi/Core/Element.h"

namespace Rml {

// A run of text inside an element; its tag is "#text".
class ElementText : public Element {
  public:
    explicit ElementText(const String &text);
    const String &GetText() const;
};

} // namespace Rml
