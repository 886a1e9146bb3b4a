#pragma once
#include "RmlUi/Core/Types.h"

namespace Rml {

namespace Detail {
struct ContextState;
ContextState &StateOf(Context *context);
} // namespace Detail

class Context {
  public:
    Context(const String &name, Vector2i dimensions, RenderInterface *render_interface);
    ~Context();
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;

    const String &GetName() const;
    Vector2i GetDimensions() const;
    void SetDimensions(Vector2i dimensions);
    void SetDensityIndependentPixelRatio(float dp_ratio);
    float GetDensityIndependentPixelRatio() const;

    // Null, with an error in the log, when the markup cannot be read.
    ElementDocument *LoadDocumentFromMemory(const String &document_rml,
                                            const String &source_url = "[document from memory]");
    void UnloadDocument(ElementDocument *document);
    int GetNumDocuments() const;
    ElementDocument *GetDocument(int index);

    // Styles and lays out what changed since the last update.
    bool Update();
    // Draws every shown document through the render interface.
    bool Render();

    // True when the pointer is over no element of a shown document.
    bool ProcessMouseMove(int x, int y, int key_modifier_state);
    Element *GetHoverElement();
    Element *GetElementAtPoint(Vector2f point, const Element *ignore_element = nullptr,
                               Element *element = nullptr) const;

  private:
    friend Detail::ContextState &Detail::StateOf(Context *context);
    UniquePtr<Detail::ContextState> state;
};

} // namespace Rml
