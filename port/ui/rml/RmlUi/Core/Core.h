#pragma once
#include "RmlUi/Core/Types.h"

namespace Rml {

bool Initialise();
// Destroys every context, releases every texture and geometry and forgets the font faces.
void Shutdown();
void SetRenderInterface(RenderInterface *render_interface);
RenderInterface *GetRenderInterface();
void SetSystemInterface(SystemInterface *system_interface);
SystemInterface *GetSystemInterface();

// The data is copied; false when FreeType cannot read it.
bool LoadFontFace(Span<const byte> data, const String &family, Style::FontStyle style,
                  Style::FontWeight weight = Style::FontWeight::Auto, bool fallback_face = false);

Context *CreateContext(const String &name, Vector2i dimensions, RenderInterface *render_interface = nullptr);
bool RemoveContext(const String &name);
Context *GetContext(const String &name);
int GetNumContexts();

} // namespace Rml
