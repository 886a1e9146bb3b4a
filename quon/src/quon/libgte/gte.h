/*
 * Declares the records, FLAG bits and functions through which a program drives a software geometry
 * coprocessor. Work follows a load, run, read pattern: setters and loaders fill registers, an
 * operation transforms or lights what is there, and readers copy the results out. Many operations
 * take no operands, so their outcome depends on the calls made before them, and a later operation
 * may replace FLAG, MAC, IR or FIFO contents not yet read. The composite functions near the end
 * bundle such sequences, while the last group reaches the same registers by number.
 */
#pragma once
// The geometry engine: one fixed-point register file and the SDK operations on it.
// Main thread only; nothing here allocates, locks or fails (limits show in FLAG).

#include <cstdint>

// 3 x 3 in 4.12 (row-major), a pad, then a plain-integer translation.
struct TransformMatrix {
    // 4096 stands for 1.0, so an identity matrix has 4096 on its diagonal. Elements run from -8.0
    // to just under 8.0.
    int16_t m[3][3];
    // Nine elements take 18 bytes; these two bring t to offset 20, a multiple of four, and the
    // whole record to 32 bytes.
    int16_t pad;
    // The rotation, light and light colour registers share this record type. In the last of these,
    // t holds the far colour rather than a position.
    int32_t t[3];
};

// Serves for vertices, normals and angle triples alike; the call decides whether 4096 means a
// length of 1.0 or a full turn.
struct ShortVector {
    // pad takes no part in the arithmetic, but assigning a whole vector to a V register copies it
    // too.
    int16_t x, y, z, pad;
};

// Full 32-bit components, for values that may not fit a ShortVector, such as MAC results and
// translations.
struct LongVector {
    int32_t x, y, z;
};

// Held as one word: r | g << 8 | b << 16 | code << 24.
struct ColourVector {
    // With r = 0x80, g = 0x40, b = 0x20 and code = 0x30 the word is 0x30204080. The code byte is
    // not a colour component; it travels with the colour into the FIFO.
    uint8_t r, g, b, code;
};

// An added member or changed padding stops the build here. Only sizes are checked, so swapping
// members of equal size would go unnoticed.
static_assert(sizeof(TransformMatrix) == 32 && sizeof(ShortVector) == 8 && sizeof(LongVector) == 12 &&
              sizeof(ColourVector) == 4);

// FLAG bits.
enum : uint32_t {
    // Being bit 31, it makes FLAG negative when viewed as int32_t, which allows a single sign test
    // for the limits it sums up.
    FLAG_SUMMARY = 0x80000000u,
    // MAC1-MAC3 have separate bits for passing the positive and the negative limit, so the
    // direction of an overflow can be told.
    FLAG_MAC1_POSITIVE = 0x40000000u,
    FLAG_MAC2_POSITIVE = 0x20000000u,
    FLAG_MAC3_POSITIVE = 0x10000000u,
    FLAG_MAC1_NEGATIVE = 0x08000000u,
    FLAG_MAC2_NEGATIVE = 0x04000000u,
    FLAG_MAC3_NEGATIVE = 0x02000000u,
    // The IR bits report clamping. IR1 and IR2 count toward the summary, but IR3 does not.
    FLAG_IR1_SATURATED = 0x01000000u,
    FLAG_IR2_SATURATED = 0x00800000u,
    FLAG_IR3_SATURATED = 0x00400000u,
    // The three colour bits tell that a component was clamped to fit a byte. They stay out of the
    // summary, since overbright colours are ordinary.
    FLAG_COLOUR_R = 0x00200000u,
    FLAG_COLOUR_G = 0x00100000u,
    FLAG_COLOUR_B = 0x00080000u,
    // Tells that a depth was clamped to its unsigned 16-bit range.
    FLAG_DEPTH = 0x00040000u,
    FLAG_DIVIDE = 0x00020000u,
    FLAG_MAC0_POSITIVE = 0x00010000u,
    FLAG_MAC0_NEGATIVE = 0x00008000u,
    // Screen coordinates are clamped to -1024..1023, so a point marked here or in FLAG_SY2 is no
    // longer at its true position.
    FLAG_SX2 = 0x00004000u,
    FLAG_SY2 = 0x00002000u,
    FLAG_IR0 = 0x00001000u,
    // The bits that raise FLAG_SUMMARY: 30-23 (0x7F800000) plus 18-13 (0x0007E000). IR3, the three
    // colour bits and IR0 are left out, so those must be tested one by one.
    FLAG_SUMMARISED = 0x7F87E000u,
};

enum { GEOMETRY_STATE_SIZE = 216, MATRIX_STACK_SIZE = 20 };

// Registers, setters and getters, matrix stack, state block.
void InitGeometry();
// The register file keeps offsets in whole units; control registers 24 and 25 show them shifted up
// by 16.
void SetGeometryOffset(int32_t ofx, int32_t ofy);
void SetScreenDistance(int32_t h);
// Takes the 3 x 3 part only. The translation of the same record goes in through
// SetTranslationVector, so a complete change of transform needs both calls.
void SetRotationMatrix(const TransformMatrix *m);
void SetTranslationVector(const TransformMatrix *m);
TransformMatrix *ReadRotationMatrix(TransformMatrix *out);
void SetAmbientColour(int32_t r, int32_t g, int32_t b);
void SetLightColourMatrix(const TransformMatrix *m);
void SetFarColour(int32_t r, int32_t g, int32_t b);
int32_t GeometryStateSize();
// The untyped pointer carries no length, so the caller must supply a block of the full state size.
void SaveGeometryState(void *block);
void LoadGeometryState(const void *block);
void SetTranslationFromVector(const LongVector *v);
TransformMatrix *ReadLightMatrix(TransformMatrix *out);
TransformMatrix *ReadLightColourMatrix(TransformMatrix *out);
void ReadGeometryOffset(int32_t *x, int32_t *y);
int32_t ReadScreenDistance();
// Each push needs a matching PopMatrix, since the stack belongs to the one register file and every
// caller shares it.
void PushMatrix();
void PopMatrix();
void SetLightMatrix(const TransformMatrix *m);
void SetFogNear(int32_t near_z, int32_t h);
void SetFogNearFar(int32_t near_z, int32_t far_z, int32_t h);
// Sets the RGBC register that the lighting commands scale by; its code byte is put on the colours
// they push. Load it before the command, not after.
void LoadColourCode(const ColourVector *c);
void ReadColour2(uint32_t *out);
void LoadColourFifo(const ColourVector *c0, const ColourVector *c1, const ColourVector *c2);
void LoadColourFifoWords(const uint32_t words[3]);
// c0 receives the oldest entry and c2 the newest, so after a triple command they follow the order
// of the vertices.
void ReadColourFifo(uint32_t *c0, uint32_t *c1, uint32_t *c2);
void StoreColoursShaded(void *packet);
void StoreColoursShadedTextured(void *packet);
// IR0 is the blend factor, with 4096 as 1.0. A projection writes it too, so a factor loaded by
// hand must come after any projection.
void LoadIR0(int32_t value);
void LoadDepthFifo3(int32_t sz1, int32_t sz2, int32_t sz3);
void LoadDepthFifo4(int32_t sz0, int32_t sz1, int32_t sz2, int32_t sz3);
void LoadMatrixColumnToIR(const TransformMatrix *m);
void StoreIRToMatrixColumn(TransformMatrix *m);
void SetTranslation(int32_t x, int32_t y, int32_t z);
void SetTranslationX(int32_t value);
void SetTranslationY(int32_t value);
void SetTranslationZ(int32_t value);

// Perspective transform, depth averages, winding, outer products.
uint32_t PerspectiveTransformCore();
// Reads V0-V2 and returns one FLAG for all three vertices.
uint32_t PerspectiveTransformTripleCore();
// Scales the sum of the three newest depths by ZSF3. With ZSF3 at 341, three depths of 400 give
// 1200 * 341 / 4096 = 99, about a quarter of their mean.
int32_t AverageDepth3();
int32_t AverageDepth4();
int32_t AverageDepth3Of(int32_t sz1, int32_t sz2, int32_t sz3);
int32_t AverageDepth4Of(int32_t sz0, int32_t sz1, int32_t sz2, int32_t sz3);
// The 64-bit return leaves room for points loaded by hand, whose coordinates may span the full
// 16-bit range. Projected points are clamped, so for those MAC0 alone is enough.
int64_t ScreenWinding();
// Takes packed points: (10, 0) is 0x0000000A and (0, 10) is 0x000A0000.
int64_t ScreenWindingOfPoints(uint32_t xy0, uint32_t xy1, uint32_t xy2);
LongVector *OuterProduct0(const LongVector *a, const LongVector *b, LongVector *out);
LongVector *OuterProduct12(const LongVector *a, const LongVector *b, LongVector *out);
void OuterProductRegisters();
void OuterProductCommand(uint32_t command);
int32_t OuterProductLong12(const LongVector *a, const LongVector *b, LongVector *out);
int32_t OuterProductShort12(const ShortVector *a, const ShortVector *b, LongVector *out);
int32_t OuterProductShort0(const ShortVector *a, const ShortVector *b, LongVector *out);
// Results pass through the 16-bit IR registers, so large components are clamped to fit a
// ShortVector.
int32_t OuterProductShortIR12(const ShortVector *a, const ShortVector *b, ShortVector *out);
int32_t OuterProductShortIR0(const ShortVector *a, const ShortVector *b, ShortVector *out);

// Loads and read-outs: screen points are packed as x | y << 16.
void LoadVertex0(const ShortVector *v);
void LoadVertices(const ShortVector *v0, const ShortVector *v1, const ShortVector *v2);
void LoadVertexPair(const ShortVector v[2]);
void LoadVertexTriple(const ShortVector v[3]);
void LoadVertex0Long(const LongVector *v);
void LoadIRLong(const LongVector *v);
void LoadIRBytes(uint8_t ir1, uint8_t ir2, uint8_t ir3);
void LoadIRBytes2(uint8_t ir1, uint8_t ir2);
void LoadRotationDiagonal(const LongVector *v);
void LoadRotationRow0(const ShortVector *v);
void LoadLightRow0(const ShortVector *v);
void LoadLightColourRow0(const ShortVector *v);
void LoadFarColourLong(const LongVector *v);
void LoadScreenXY0(uint32_t xy);
void LoadScreenXY1(uint32_t xy);
void LoadScreenXY2(uint32_t xy);
void LoadScreenXYTriple(uint32_t xy0, uint32_t xy1, uint32_t xy2);
void LoadScreenXYArray(const uint32_t xy[3]);
// Describes the latest operation only, because each one clears FLAG as it starts; read it before
// running the next.
uint32_t ReadGeometryFlags();
void ReadScreenXY(uint32_t *out);
void ReadScreenXY0(uint32_t *out);
void ReadScreenXY1(uint32_t *out);
void ReadScreenXY2(uint32_t *out);
void ReadScreenXYPair(uint32_t *out0, uint32_t *out1);
void ReadScreenXYPairArray(uint32_t out[2]);
void ReadScreenXYTriple(uint32_t *out0, uint32_t *out1, uint32_t *out2);
void ReadScreenXYArray(uint32_t out[3]);
void StoreScreenXYTriangle(void *packet);
void StoreScreenXYFlat(void *packet);
void StoreScreenXYShadedTextured(void *packet);
void ReadDepth(int32_t *out);
void ReadDepthQuarter(int32_t *out);
void ReadDepthFifo3(int32_t *sz1, int32_t *sz2, int32_t *sz3);
void ReadDepthFifo4(int32_t *sz0, int32_t *sz1, int32_t *sz2, int32_t *sz3);
void ReadDepthFifo3Array(int32_t out[3]);
void ReadDepthFifo4Array(int32_t out[4]);
void ReadOrderingDepth(int32_t *out);
void ReadMac0(int32_t *out);
void ReadMacVector(LongVector *out);
void ReadIR0(int32_t *out);
void ReadIRLong(LongVector *out);
void ReadIRShort(ShortVector *out);
void ReadTranslation(LongVector *out);

// Matrix and angle maths (angles: 4096 a turn).
int32_t SinFixed(int32_t angle);
int32_t CosFixed(int32_t angle);
// The three builders differ in the order the axis rotations are combined. Rotations do not
// commute, so the same angles give different matrices.
TransformMatrix *MatrixFromAnglesXYZ(const ShortVector *angles, TransformMatrix *out);
TransformMatrix *MatrixFromAnglesYXZ(const ShortVector *angles, TransformMatrix *out);
TransformMatrix *MatrixFromAnglesZYX(const ShortVector *angles, TransformMatrix *out);
TransformMatrix *RotateMatrixAboutX(int32_t angle, TransformMatrix *m);
TransformMatrix *RotateMatrixAboutY(int32_t angle, TransformMatrix *m);
TransformMatrix *RotateMatrixAboutZ(int32_t angle, TransformMatrix *m);
// Factors are 4.12, so 4096 leaves a column unchanged and 8192 doubles it. The matrix is changed
// in place.
TransformMatrix *ScaleMatrixColumns(TransformMatrix *m, const LongVector *v);
TransformMatrix *SetMatrixTranslation(TransformMatrix *m, const LongVector *v);
// The first operand is overwritten with the product; copy it beforehand if it is still needed.
TransformMatrix *MultiplyMatrix(TransformMatrix *a, const TransformMatrix *b);
TransformMatrix *MultiplyMatrixToRotation(TransformMatrix *a, const TransformMatrix *b);
// Joins two transforms into one that applies b first and a second, so b's translation is also
// turned by a's matrix.
TransformMatrix *ComposeTransform(const TransformMatrix *a, const TransformMatrix *b, TransformMatrix *out);
int32_t ComposeTransformRegisters(const TransformMatrix *m0, const TransformMatrix *src, TransformMatrix *dst);
// The translation is scaled by 4096 to line up with the 4.12 products. With sf set, m = 4096, v =
// 10 and t = 5 give (20480 + 40960) >> 12 = 15.
void MatrixVectorCore(int sf, int lm, const int16_t m[3][3], int32_t vx, int32_t vy, int32_t vz, int32_t tx, int32_t ty,
                      int32_t tz);
uint32_t RotateVertex0();
uint32_t RotateVertex1();
uint32_t RotateVertex2();
uint32_t RotateTranslateVertex0();
uint32_t RotateTranslateVertex1();
uint32_t RotateTranslateVertex2();
uint32_t RotateVertex0PlusBack();
uint32_t RotateVertex1PlusBack();
uint32_t RotateVertex2PlusBack();
uint32_t RotateIR();
uint32_t LightColourTimesIR();
uint32_t RotateTranslateVector(const ShortVector *v, LongVector *out, uint32_t *out_flag);
LongVector *ApplyMatrixLong(const TransformMatrix *m, const LongVector *v, LongVector *out);
LongVector *ApplyMatrixShort(const TransformMatrix *m, const ShortVector *v, LongVector *out);
LongVector *ApplyRotationShort(const ShortVector *v, LongVector *out);
TransformMatrix *TransposeMatrix(const TransformMatrix *m, TransformMatrix *out);
// Takes y before x, as std::atan2 does, and answers in the same angle units: y = 1, x = 1 is an
// eighth of a turn, 512.
int32_t Atan2Fixed(int32_t y, int32_t x);

// Square roots (warnings for negative arguments) and normalisation to length 4096.
int32_t SquareRoot0(int32_t a);
int32_t SquareRoot12(int32_t a);
int32_t SquareRoot0_impl(int32_t a);
int32_t SquareRoot12_impl(int32_t a);
// Only the direction survives: (0, 0, 5) becomes (0, 0, 4096), and (3, 4, 0) comes out near (2457,
// 3276, 0).
int32_t NormaliseVector(const LongVector *in, ShortVector *out);
int32_t NormaliseVectorShort(const ShortVector *in, ShortVector *out);
int32_t NormaliseVectorLong(const LongVector *in, LongVector *out);

// Colour and lighting: command forms read sf (bit 19) and lm (bit 10) of the word.
void NormalColourCommand(uint32_t command);
void NormalColourTripleCommand(uint32_t command);
void NormalColourColourCommand(uint32_t command);
void NormalColourColourTripleCommand(uint32_t command);
void NormalColourDepthCommand(uint32_t command);
void NormalColourDepthTripleCommand(uint32_t command);
void ColourColourCommand(uint32_t command);
void ColourDepthCommand(uint32_t command);
void DepthCueColourCommand(uint32_t command);
void InterpolateWithBaseCommand(uint32_t command);
void DepthCueColour();
void NormalColourColour();
void InterpolateWithBase0();
void InterpolateWithBase12();
uint32_t NormalColourOf(const ShortVector *normal, uint32_t *out);
uint32_t NormalColourTripleOf(const ShortVector *n0, const ShortVector *n1, const ShortVector *n2, uint32_t *out0,
                              uint32_t *out1, uint32_t *out2);
uint32_t NormalColourColourOf(const ShortVector *normal, const ColourVector *colour, uint32_t *out);
uint32_t NormalColourColourTripleOf(const ShortVector *n0, const ShortVector *n1, const ShortVector *n2,
                                    const ColourVector *colour, uint32_t *out0, uint32_t *out1, uint32_t *out2);
// factor blends toward the far colour: 0 keeps the lit colour and 4096 replaces it entirely.
uint32_t NormalColourDepthOf(const ShortVector *normal, const ColourVector *colour, int32_t factor, uint32_t *out);
uint32_t NormalColourDepthTripleOf(const ShortVector *n0, const ShortVector *n1, const ShortVector *n2,
                                   const ColourVector *colour, int32_t factor, uint32_t *out0, uint32_t *out1,
                                   uint32_t *out2);
uint32_t ColourDepthOf(const LongVector *v, const ColourVector *colour, int32_t factor, uint32_t *out);
uint32_t ColourColourOf(const LongVector *v, const ColourVector *colour, uint32_t *out);
uint32_t DepthCueColourOf(const ColourVector *colour, int32_t factor, uint32_t *out);

// Composite transforms: whole vertices in one call, results through out-parameters.
int32_t PerspectiveTransform(const ShortVector *vert, uint32_t *sxy, int32_t *p, uint32_t *flag);
int32_t PerspectiveTransformTriple(const ShortVector *vert0, const ShortVector *vert1, const ShortVector *vert2,
                                   uint32_t *sxy0, uint32_t *sxy1, uint32_t *sxy2, int32_t *p, uint32_t *flag);
int32_t PerspectiveTransformQuad(const ShortVector *vert0, const ShortVector *vert1, const ShortVector *vert2,
                                 const ShortVector *vert3, uint32_t *sxy0, uint32_t *sxy1, uint32_t *sxy2,
                                 uint32_t *sxy3, int32_t *p, uint32_t *flag);
int32_t PerspectiveTransformAverage3(const ShortVector *vert0, const ShortVector *vert1, const ShortVector *vert2,
                                     uint32_t *sxy0, uint32_t *sxy1, uint32_t *sxy2, int32_t *p, uint32_t *flag);
int32_t PerspectiveTransformAverage4(const ShortVector *vert0, const ShortVector *vert1, const ShortVector *vert2,
                                     const ShortVector *vert3, uint32_t *sxy0, uint32_t *sxy1, uint32_t *sxy2,
                                     uint32_t *sxy3, int32_t *p, uint32_t *flag);
// On a return of 0 or less only flag has been written, so the caller must not use the points, p or
// otz.
int32_t PerspectiveTransformCullAverage3(const ShortVector *vert0, const ShortVector *vert1, const ShortVector *vert2,
                                         uint32_t *sxy0, uint32_t *sxy1, uint32_t *sxy2, int32_t *p, int32_t *otz,
                                         uint32_t *flag);
int32_t PerspectiveTransformCullAverage4(const ShortVector *vert0, const ShortVector *vert1, const ShortVector *vert2,
                                         const ShortVector *vert3, uint32_t *sxy0, uint32_t *sxy1, uint32_t *sxy2,
                                         uint32_t *sxy3, int32_t *p, int32_t *otz, uint32_t *flag);
// vert0 is passed by value here, while the public wrappers take a pointer and dereference it.
void PerspectiveTransformWinding3Core(ShortVector vert0, const ShortVector *vert1, const ShortVector *vert2,
                                      uint32_t *sxy0, uint32_t *sxy1, uint32_t *sxy2, int32_t *p, int32_t *otz,
                                      uint32_t *flag, int32_t *nclip, int average);
void PerspectiveTransformWinding3(const ShortVector *vert0, const ShortVector *vert1, const ShortVector *vert2,
                                  uint32_t *sxy0, uint32_t *sxy1, uint32_t *sxy2, int32_t *p, int32_t *otz,
                                  uint32_t *flag, int32_t *nclip);
void PerspectiveTransformWindingAverage3(const ShortVector *vert0, const ShortVector *vert1, const ShortVector *vert2,
                                         uint32_t *sxy0, uint32_t *sxy1, uint32_t *sxy2, int32_t *p, int32_t *otz,
                                         uint32_t *flag, int32_t *nclip);
uint32_t PerspectiveTransformLit(const ShortVector *vert, const ShortVector *normal, const ColourVector *colour,
                                 uint32_t *sxy, uint32_t *rgb, uint32_t *flag, int32_t *otz);
// Two independent switches: winding picks nclip and the averaged otz, lighting picks the colour
// operation. nclip must be a valid pointer when winding is nonzero.
void PerspectiveTransformLitTripleCore(ShortVector vert0, const ShortVector *vert1, const ShortVector *vert2,
                                       const ShortVector *norm0, const ShortVector *norm1, const ShortVector *norm2,
                                       const ColourVector *colour, uint32_t *sxy0, uint32_t *sxy1, uint32_t *sxy2,
                                       uint32_t *rgb0, uint32_t *rgb1, uint32_t *rgb2, int32_t *otz, uint32_t *flag,
                                       int32_t *nclip, int winding, int lighting);
void PerspectiveTransformLitTriple(const ShortVector *vert0, const ShortVector *vert1, const ShortVector *vert2,
                                   const ShortVector *norm0, const ShortVector *norm1, const ShortVector *norm2,
                                   const ColourVector *colour, uint32_t *sxy0, uint32_t *sxy1, uint32_t *sxy2,
                                   uint32_t *rgb0, uint32_t *rgb1, uint32_t *rgb2, uint32_t *flag, int32_t *otz);
void PerspectiveTransformLitWindingAverage3(const ShortVector *vert0, const ShortVector *vert1,
                                            const ShortVector *vert2, const ShortVector *norm0,
                                            const ShortVector *norm1, const ShortVector *norm2,
                                            const ColourVector *colour, uint32_t *sxy0, uint32_t *sxy1, uint32_t *sxy2,
                                            uint32_t *rgb0, uint32_t *rgb1, uint32_t *rgb2, int32_t *otz,
                                            uint32_t *flag, int32_t *nclip);
void PerspectiveTransformLitColourWindingAverage3(const ShortVector *vert0, const ShortVector *vert1,
                                                  const ShortVector *vert2, const ShortVector *norm0,
                                                  const ShortVector *norm1, const ShortVector *norm2,
                                                  const ColourVector *colour, uint32_t *sxy0, uint32_t *sxy1,
                                                  uint32_t *sxy2, uint32_t *rgb0, uint32_t *rgb1, uint32_t *rgb2,
                                                  int32_t *otz, uint32_t *flag, int32_t *nclip);

// Every register by number, and whole operations by command word (opcode = bits 0-5).
uint32_t ReadGeometryDataRegister(uint32_t number);
// Writing one screen, depth or colour slot leaves its neighbours in place, so a FIFO can be
// restored slot by slot in any order.
void WriteGeometryDataRegister(uint32_t number, uint32_t value);
uint32_t ReadGeometryControlRegister(uint32_t number);
void WriteGeometryControlRegister(uint32_t number, uint32_t value);
// An opcode without an operation does nothing and reports nothing, so a mistyped word shows only
// as unchanged registers.
void ExecuteGeometryCommand(uint32_t command);
void PerspectiveTransformCommand(uint32_t command);
void PerspectiveTransformTripleCommand(uint32_t command);
void MatrixVectorCommand(uint32_t command);
void FarColourInterpolateCommand(uint32_t command);
void DepthCueColourIRCommand(uint32_t command);
void DepthCueColourTripleCommand(uint32_t command);
void SquareIRCommand(uint32_t command);
void InterpolateCommand(uint32_t command);
void EmptyCommand(uint32_t command);
