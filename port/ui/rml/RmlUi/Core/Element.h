#pragma once
#include "RmlUi/Core/Types.h"

namespace Rml {

namespace Detail {
struct ElementState;
struct Access;
} // namespace Detail

class Element {
  public:
    explicit Element(const String &tag);
    virtual ~Element();
    Element(const Element &) = delete;
    Element &operator=(const Element &) = delete;

    const String &GetTagName() const;
    const String &GetId() const;
    void SetId(const String &id);
    void SetClass(const String &class_name, bool activate);
    bool IsClassSet(const String &class_name) const;
    String GetClassNames() const;
    bool IsPseudoClassSet(const String &pseudo_class) const;
    bool HasAttribute(const String &name) const;
    String GetAttribute(const String &name, const String &default_value) const;

    Element *GetParentNode() const;
    int GetNumChildren() const;
    Element *GetChild(int index) const;
    ElementDocument *GetOwnerDocument() const;
    Context *GetContext() const;
    // The first element below this one, in document order, with that id.
    Element *GetElementById(const String &id);
    // Replaces the children with the elements parsed from the markup.
    void SetInnerRML(const String &rml);

    // Border box in context pixels, as laid out by the last update.
    float GetAbsoluteLeft() const;
    float GetAbsoluteTop() const;
    float GetOffsetWidth() const;
    float GetOffsetHeight() const;
    // Padding box size.
    float GetClientWidth() const;
    float GetClientHeight() const;

  private:
    friend struct Detail::Access;
    UniquePtr<Detail::ElementState> state;
};

} // namespace Rml
