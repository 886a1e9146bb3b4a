// The editor's window loop: the document library over the renderer, drawn as an overlay over
// the last game picture until the editor closes.
#include "port/ui/controls_editor.h"

#include "platform/sdl3_pad.h"
#include "platform/sdl3_video.h"
#include "port/ui/controls_renderer.h"

#include <memory>

extern const unsigned char skv_controls_document[], skv_font_lato_regular[], skv_font_lato_bold[];
extern const std::size_t skv_controls_document_size, skv_font_lato_regular_size, skv_font_lato_bold_size;

static void draw(EditorState &s, Renderer &renderer)
{
    s.context->Update();
    SDL_GPUCommandBuffer *cmd = SDL_AcquireGPUCommandBuffer(renderer.Device());
    if (cmd) {
        renderer.BeginFrame(cmd, renderer.Target(), EDITOR_TARGET_WIDTH, EDITOR_TARGET_HEIGHT);
        s.context->Render();
        renderer.EndFrame();
        SDL_SubmitGPUCommandBuffer(cmd);
    }
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(s.window, &w, &h);
    EditorOverlay o = PortEditorOverlayRect(w, h);
    PresentOverlay overlay = {renderer.Target(), {}, EDITOR_TARGET_WIDTH, EDITOR_TARGET_HEIGHT, o.x, o.y, o.w, o.h};
    Quon_VideoPresentOverlay(&overlay);
}

// A signal or the console asks for a quit by the flag alone, with no event to end a wait.
constexpr Sint32 QUIT_LOOK_MS = 20;

static void run(EditorState &s, Renderer &renderer)
{
    while (!s.closing && !Quon_VideoQuitRequested()) {
        if (s.rebuild) PortControlsEditorBuild(s);
        if (s.rebuild || s.redraw) draw(s, renderer);
        s.rebuild = s.redraw = false;
        SDL_Event event;
        if (!SDL_WaitEventTimeout(&event, QUIT_LOOK_MS)) continue;
        do PortEditorHandleEvent(s, event);
        while (!s.closing && SDL_PollEvent(&event));
    }
}

static bool load_fonts(void)
{
    bool regular = Rml::LoadFontFace(Rml::Span<const Rml::byte>(skv_font_lato_regular, skv_font_lato_regular_size),
                                     "Lato", Rml::Style::FontStyle::Normal, Rml::Style::FontWeight::Normal, false);
    bool bold = Rml::LoadFontFace(Rml::Span<const Rml::byte>(skv_font_lato_bold, skv_font_lato_bold_size), "Lato",
                                  Rml::Style::FontStyle::Normal, Rml::Style::FontWeight::Bold, false);
    return regular && bold;
}

// Steps after a successful start; false when the context, document or panel cannot be had.
static bool open_document(EditorState &s)
{
    load_fonts();
    s.context = Rml::CreateContext("controls", Rml::Vector2i(EDITOR_TARGET_WIDTH, EDITOR_TARGET_HEIGHT));
    if (!s.context) return false;
    s.context->SetDensityIndependentPixelRatio((float)EDITOR_TARGET_WIDTH / EDITOR_DESIGN_WIDTH);
    std::string rml((const char *)skv_controls_document, skv_controls_document_size);
    Rml::ElementDocument *doc = s.context->LoadDocumentFromMemory(rml, "[document from memory]");
    if (!doc) return false;
    doc->Show(Rml::ModalFlag::None, Rml::FocusFlag::Auto);
    Rml::Element *panel = doc->GetElementById("panel");
    if (!panel) return false;
    Rml::Context *context = s.context;
    PortEditorInit(s);
    s.context = context;
    s.panel = panel;
    return true;
}

void PortControlsEditor(SDL_Window *window)
{
    auto renderer = std::make_unique<Renderer>(window);
    if (!renderer->Target()) {
        SDL_Log("Controls renderer: %s", SDL_GetError());
    } else {
        Rml::SetRenderInterface(renderer.get());
        // A library that never started is not shut down.
        if (Rml::Initialise()) {
            EditorState state;
            if (open_document(state)) {
                state.window = window;
                // The editor waits on events, and a gamepad's come from the pump.
                Quon_PadEventUpdates(true);
                run(state, *renderer);
                Quon_PadEventUpdates(false);
            }
            Rml::Shutdown();
        }
        Rml::SetRenderInterface(nullptr);
    }
    Quon_VideoPresentOverlay(nullptr);
}
