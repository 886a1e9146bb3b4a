/*
 * Supplies the small value types that pass between the library, its callers and the render
 * interface: vectors, colours, rectangles, a matrix, a borrowed array view and the vertex. They
 * are mostly constexpr templates that hold their data directly, with units and ranges left to the
 * caller. Handles are plain integers of pointer width, so a backend can store a pointer in one.
 * The classes declared at the end let headers name each other's types without including them.
 */
#pragma once
// The value types of the document library's interface, shaped like RmlUi 6's.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Rml {

using byte = unsigned char;
using String = std::string;
using StringList = std::vector<String>;
template <typename T>
using Vector = std::vector<T>;
template <typename T>
using UniquePtr = std::unique_ptr<T>;
template <typename K, typename V>
using UnorderedMap = std::unordered_map<K, V>;

template <typename T>
struct Vector2 {
    T x{}, y{};
    constexpr Vector2() = default;
    constexpr Vector2(T x_, T y_) : x(x_), y(y_) {}
    // Explicit, so that a lone number never turns into a vector unnoticed.
    constexpr explicit Vector2(T v) : x(v), y(v) {}
    constexpr Vector2 operator+(Vector2 o) const
    {
        return {x + o.x, y + o.y};
    }
    constexpr Vector2 operator-(Vector2 o) const
    {
        return {x - o.x, y - o.y};
    }
    constexpr Vector2 operator*(T s) const
    {
        return {x * s, y * s};
    }
    // For Vector2i this is integer division, which truncates toward zero: (7, -7) / 2 gives (3,
    // -3). The divisor must then not be zero.
    constexpr Vector2 operator/(T s) const
    {
        return {x / s, y / s};
    }
    constexpr bool operator==(const Vector2 &o) const = default;
};
using Vector2i = Vector2<int>;
using Vector2f = Vector2<float>;

template <typename T>
struct Vector4 {
    T x{}, y{}, z{}, w{};
    constexpr Vector4() = default;
    constexpr Vector4(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr bool operator==(const Vector4 &o) const = default;
};
using Vector4f = Vector4<float>;

// PremultipliedAlpha changes no data; it makes straight and premultiplied colours distinct types,
// so one cannot be passed for the other without ToPremultiplied.
template <typename ColourType, int AlphaDefault, bool PremultipliedAlpha>
class Colour {
  public:
    // A default colour is opaque black for the byte types, not transparent.
    ColourType red{}, green{}, blue{}, alpha{AlphaDefault};
    constexpr Colour() = default;
    constexpr explicit Colour(ColourType rgb, ColourType a = ColourType(AlphaDefault))
        : red(rgb), green(rgb), blue(rgb), alpha(a)
    {
    }
    constexpr Colour(ColourType r, ColourType g, ColourType b, ColourType a = ColourType(AlphaDefault))
        : red(r), green(g), blue(b), alpha(a)
    {
    }
    constexpr bool operator==(const Colour &o) const = default;
    // Each channel scaled by alpha, rounded.
    constexpr Colour<ColourType, AlphaDefault, true> ToPremultiplied() const
    {
        // Adding half the divisor before dividing does the rounding. Red 3 at alpha 128 gives (384
        // + 127) / 255 = 2, where plain division would give 1. The bytes are promoted to int, so
        // the product cannot overflow.
        auto scale = [this](ColourType c) { return ColourType((c * alpha + AlphaDefault / 2) / AlphaDefault); };
        return {scale(red), scale(green), scale(blue), alpha};
    }
};
using Colourb = Colour<byte, 255, false>;
using ColourbPremultiplied = Colour<byte, 255, true>;

// Stored as two corners, with the right and bottom edges exclusive: position (10, 20) and size
// (30, 40) are kept as (10, 20) and (40, 60).
template <typename T>
class Rectangle {
  public:
    constexpr Rectangle() = default;
    static constexpr Rectangle FromPositionSize(Vector2<T> pos, Vector2<T> size)
    {
        return Rectangle(pos, pos + size);
    }
    static constexpr Rectangle FromSize(Vector2<T> size)
    {
        return Rectangle(Vector2<T>(), size);
    }
    // The corners are not sorted; swapped ones give a negative width or height.
    static constexpr Rectangle FromCorners(Vector2<T> top_left, Vector2<T> bottom_right)
    {
        return Rectangle(top_left, bottom_right);
    }
    constexpr T Left() const
    {
        return p0.x;
    }
    constexpr T Top() const
    {
        return p0.y;
    }
    constexpr T Right() const
    {
        return p1.x;
    }
    constexpr T Bottom() const
    {
        return p1.y;
    }
    constexpr T Width() const
    {
        return p1.x - p0.x;
    }
    constexpr T Height() const
    {
        return p1.y - p0.y;
    }
    constexpr Vector2<T> Position() const
    {
        return p0;
    }
    constexpr Vector2<T> Size() const
    {
        return p1 - p0;
    }
    constexpr Vector2<T> TopLeft() const
    {
        return p0;
    }
    constexpr Vector2<T> BottomRight() const
    {
        return p1;
    }
    constexpr bool operator==(const Rectangle &o) const = default;

  private:
    // Private, so callers go through a named factory that says whether the second vector is a size
    // or a corner.
    constexpr Rectangle(Vector2<T> a, Vector2<T> b) : p0(a), p1(b) {}
    Vector2<T> p0, p1;
};
using Rectanglei = Rectangle<int>;
using Rectanglef = Rectangle<float>;

// Column-major 4 x 4 matrix: element (row r, column c) at index c * 4 + r.
class Matrix4f {
  public:
    // Leaves all sixteen elements zero; use Identity() for a matrix that changes nothing.
    constexpr Matrix4f() = default;
    static constexpr Matrix4f Identity()
    {
        return FromColumns({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1});
    }
    static constexpr Matrix4f FromColumns(Vector4f c0, Vector4f c1, Vector4f c2, Vector4f c3)
    {
        Matrix4f m;
        const Vector4f cols[4] = {c0, c1, c2, c3};
        for (int c = 0; c < 4; c++) {
            m.v[c * 4 + 0] = cols[c].x;
            m.v[c * 4 + 1] = cols[c].y;
            m.v[c * 4 + 2] = cols[c].z;
            m.v[c * 4 + 3] = cols[c].w;
        }
        return m;
    }
    static constexpr Matrix4f FromRows(Vector4f r0, Vector4f r1, Vector4f r2, Vector4f r3)
    {
        // Loads the rows as if they were columns, then transposes, which keeps the storage
        // column-major.
        return FromColumns(r0, r1, r2, r3).Transpose();
    }
    constexpr Matrix4f Transpose() const
    {
        Matrix4f t;
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++) t.v[r * 4 + c] = v[c * 4 + r];
        return t;
    }
    // For column vectors, a * b applies b first and then a, so a projection belongs on the left of
    // a transform.
    constexpr Matrix4f operator*(const Matrix4f &o) const
    {
        Matrix4f m;
        for (int c = 0; c < 4; c++)
            for (int r = 0; r < 4; r++) {
                float s = 0;
                // Row r of this matrix times column c of the other.
                for (int k = 0; k < 4; k++) s += v[k * 4 + r] * o.v[c * 4 + k];
                m.v[c * 4 + r] = s;
            }
        return m;
    }
    constexpr bool operator==(const Matrix4f &o) const = default;
    constexpr const float *data() const
    {
        return v;
    }
    constexpr float *data()
    {
        return v;
    }

  private:
    float v[16] = {};
};

// Borrows its elements: the array must outlive the span, and a vector that reallocates leaves the
// span dangling.
template <typename T>
class Span {
  public:
    constexpr Span() = default;
    constexpr Span(T *data, size_t size) : p(data), n(size) {}
    // last is one past the final element and must not lie before first, or the size wraps to a
    // huge value.
    constexpr Span(T *first, T *last) : p(first), n(size_t(last - first)) {}
    template <typename U>
    Span(const std::vector<U> &v) : p(v.data()), n(v.size())
    {
    }
    template <typename U>
    Span(std::vector<U> &v) : p(v.data()), n(v.size())
    {
    }
    constexpr T *data() const
    {
        return p;
    }
    constexpr size_t size() const
    {
        return n;
    }
    constexpr bool empty() const
    {
        return n == 0;
    }
    // No bounds check; i must be below size().
    constexpr T &operator[](size_t i) const
    {
        return p[i];
    }
    constexpr T *begin() const
    {
        return p;
    }
    constexpr T *end() const
    {
        return p + n;
    }

  private:
    T *p = nullptr;
    size_t n = 0;
};

struct Vertex {
    Vector2f position;
    // Already multiplied by alpha, so blending must add the source colour without scaling it by
    // alpha again.
    ColourbPremultiplied colour;
    Vector2f tex_coord;
};
// Two floats, four colour bytes and two floats: 8 + 4 + 8, which puts the colour at offset 8 and
// the texture coordinate at 12.
static_assert(sizeof(Vertex) == 20, "the render interface's vertex layout is 20 bytes");

using CompiledGeometryHandle = uintptr_t;
using TextureHandle = uintptr_t;
using LayerHandle = uintptr_t;
using CompiledFilterHandle = uintptr_t;
using CompiledShaderHandle = uintptr_t;

enum class ClipMaskOperation { Set, SetInverse, Intersect };
enum class BlendMode { Blend, Replace };
enum class ModalFlag { None, Modal, Keep };
enum class FocusFlag { None, Document, Keep, Auto };

// Parameters of filters and shaders; this library draws neither.
class Variant {};
using Dictionary = UnorderedMap<String, Variant>;

namespace Style {
enum class FontStyle : uint8_t { Normal, Italic };
enum class FontWeight : uint16_t { Auto = 0, Normal = 400, Bold = 700 };
} // namespace Style

class Context;
class Element;
class ElementDocument;
class ElementText;
class RenderInterface;
class SystemInterface;

} // namespace Rml
