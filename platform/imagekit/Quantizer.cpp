// CQuantizer: octree colour quantizer.
#include "imagekit/Quantizer.h"

#include <cstring>
#include <new>
#include <vector>

// Sums are 64 bits: a large photo overflows 32-bit channel sums.
struct CQuantizer::Node {
  bool leaf = false;
  // These totals stay 0 in an interior node until MergeDeepestNode folds its children into it.
  std::uint64_t pixels = 0;
  std::uint64_t red = 0, green = 0, blue = 0, alpha = 0;
  Node* child[8] = {};
  Node* next = nullptr;  // next reducible node of the same level
};

// Keeps the requested count beside the raised one: a request for 8 grows a tree of up to 16
// leaves, which FillPalette then groups into 8 entries.
CQuantizer::CQuantizer(UINT maxColours, int colourBits)
    : m_maxColours(maxColours < 16 ? 16 : int(maxColours > 0x7FFFFFFF ? 0x7FFFFFFF : maxColours)),
      m_requested(int(maxColours > 0x7FFFFFFF ? 0x7FFFFFFF : maxColours)),
      m_colourBits(colourBits < 0 || colourBits > 7 ? 8 : colourBits) {}

CQuantizer::~CQuantizer() { FreeTree(m_root); }

void CQuantizer::FreeTree(Node* node) {
  if (!node) return;
  for (Node* c : node->child) FreeTree(c);
  delete node;
}

// Walks from the root, creating missing nodes, until it meets a leaf. That leaf may lie above the
// full depth if it was merged earlier, so a folded branch never grows again. A new node is linked
// only after its allocation succeeded, so a bad_alloc leaves a consistent tree.
void CQuantizer::InsertColor(BYTE r, BYTE g, BYTE b, BYTE a) {
  Node** place = &m_root;
  for (int level = 0;; ++level) {
    if (!*place) {
      Node* n = new Node;
      n->leaf = level == m_colourBits;
      if (n->leaf) {
        ++m_leafCount;
      } else {
        n->next = m_reducible[level];
        m_reducible[level] = n;
      }
      *place = n;
    }
    Node* n = *place;
    if (n->leaf) {
      ++n->pixels;
      n->red += r;
      n->green += g;
      n->blue += b;
      n->alpha += a;
      return;
    }
    const int shift = 7 - level;
    // One bit of each channel, red highest, picks the child. For r = 200, g = 100, b = 50 the root
    // uses bits 1, 0, 0 (child 4) and the next level 1, 1, 0 (child 6).
    const int index = (((r >> shift) & 1) << 2) | (((g >> shift) & 1) << 1) | ((b >> shift) & 1);
    place = &n->child[index];
  }
}

// Folds a node on the deepest level that still has interior nodes. Nothing below that level is
// reducible, so its children are all leaves and freeing them leaves no stale pointer in the
// m_reducible lists.
void CQuantizer::MergeDeepestNode() {
  int level = m_colourBits - 1;
  while (level > 0 && !m_reducible[level]) --level;
  if (level < 0) return;  // 0 colour bits: the root is the one leaf
  Node* n = m_reducible[level];
  if (!n) return;
  m_reducible[level] = n->next;
  int children = 0;
  for (Node*& c : n->child) {
    if (!c) continue;
    n->pixels += c->pixels;
    n->red += c->red;
    n->green += c->green;
    n->blue += c->blue;
    n->alpha += c->alpha;
    ++children;
    FreeTree(c);
    c = nullptr;
  }
  n->leaf = true;
  // With 17 leaves, folding a node with 3 children leaves 15. Folding an only child leaves the
  // count unchanged, which is why BuildTree merges in a loop.
  m_leafCount = m_leafCount + 1 - UINT(children);  // its children become one leaf
}

// Checks the layout and the palette indexes before the first insert, so a DIB refused there leaves
// the tree untouched. Nothing is reset at the start: a second call adds its pixels to the same
// tree. When memory runs out, the pixels counted so far stay in it.
BOOL CQuantizer::BuildTree(const BITMAPINFOHEADER* dib, size_t size) {
  if (!dib || size < sizeof(BITMAPINFOHEADER)) return FALSE;
  BITMAPINFOHEADER h;
  // Copied out, so the fields are read from an aligned header wherever dib points.
  std::memcpy(&h, dib, sizeof h);
  const int bits = h.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return FALSE;
  if (h.biSize < 40 || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return FALSE;
  const std::uint64_t width = std::uint64_t(h.biWidth);
  const std::uint64_t height = std::uint64_t(h.biHeight < 0 ? -std::int64_t(h.biHeight) : h.biHeight);
  const std::uint64_t colours = bits <= 8 ? (h.biClrUsed ? h.biClrUsed : (1u << bits)) : 0;
  if (colours > 256) return FALSE;
  const std::uint64_t row = DibRowBytes(width, unsigned(bits));
  const std::uint64_t total = h.biSize + colours * 4 + row * height;
  if (size != SIZE_MAX && total > size) return FALSE;
  const BYTE* base = reinterpret_cast<const BYTE*>(dib);
  const RGBQUAD* palette = reinterpret_cast<const RGBQUAD*>(base + h.biSize);
  const BYTE* rows = base + h.biSize + colours * 4;
  // The leftmost pixel sits in the highest bits. At 1 bit, x = 10 reads byte 1 shifted right by 5;
  // at 4 bits, an even x takes the high half.
  auto index = [&](const BYTE* r, std::uint64_t x) -> unsigned {
    switch (bits) {
      case 8: return r[x];
      case 4: return (x & 1) ? (r[x >> 1] & 0x0F) : (r[x >> 1] >> 4);
      default: return (r[x >> 3] >> (7 - (x & 7))) & 1;
    }
  };
  if (bits <= 8) {
    // An index beyond the palette would read outside it: refuse the DIB.
    for (std::uint64_t y = 0; y < height; ++y)
      for (std::uint64_t x = 0; x < width; ++x)
        if (index(rows + row * y, x) >= colours) return FALSE;
  }
  try {
    for (std::uint64_t y = 0; y < height; ++y) {
      const BYTE* r = rows + row * y;
      for (std::uint64_t x = 0; x < width; ++x) {
        if (bits == 24) {
          InsertColor(r[3 * x + 2], r[3 * x + 1], r[3 * x], 0);
        } else {
          const RGBQUAD c = palette[index(r, x)];
          InsertColor(c.rgbRed, c.rgbGreen, c.rgbBlue, c.rgbReserved);
        }
        while (m_leafCount > UINT(m_maxColours)) MergeDeepestNode();
      }
    }
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  return TRUE;
}

// Visits children in index order, so leaves from the same branch come out next to each other.
// FillPalette relies on this when it groups consecutive leaves.
template <class F>
void CQuantizer::VisitLeaves(const Node* node, F& f) {
  if (!node) return;
  if (node->leaf) {
    f(*node);
    return;
  }
  for (const Node* c : node->child) VisitLeaves(c, f);
}

UINT CQuantizer::GetColourCount() const {
  if (m_requested >= 16 || m_requested == 0) return m_requested == 0 ? 0 : m_leafCount;
  return m_leafCount < UINT(m_requested) ? m_leafCount : UINT(m_requested);
}

void CQuantizer::FillPalette(RGBQUAD* palette, UINT capacity) const {
  if (!palette) return;
  struct Entry {
    RGBQUAD colour;
    std::uint64_t pixels;
    std::uint64_t sum[4];  // blue, green, red, alpha
  };
  std::vector<Entry> leaves;
  auto collect = [&](const Node& n) {
    // Guards the division for a leaf without pixels.
    const std::uint64_t k = n.pixels ? n.pixels : 1;
    leaves.push_back({RGBQUAD{BYTE(n.blue / k), BYTE(n.green / k), BYTE(n.red / k), BYTE(n.alpha / k)}, n.pixels,
                      {std::uint64_t(n.blue), std::uint64_t(n.green), std::uint64_t(n.red), std::uint64_t(n.alpha)}});
  };
  VisitLeaves(m_root, collect);
  if (m_requested >= 16 || UINT(m_requested) >= leaves.size()) {
    for (size_t i = 0; i < leaves.size() && i < capacity; ++i) palette[i] = leaves[i].colour;
    return;
  }
  if (m_requested == 0) return;
  // Fewer colours than leaves: consecutive groups, pixel-count-weighted
  // from the leaves' sums (not their truncated averages).
  const size_t n = leaves.size(), req = size_t(m_requested);
  for (size_t g = 0; g < req && g < capacity; ++g) {
    // The bounds split the leaves without gap or overlap: 20 leaves into 8 groups start at 0, 2,
    // 5, 7, 10, 12, 15 and 17. There are more leaves than groups here, so each group gets at least
    // one.
    const size_t from = g * n / req, to = (g + 1) * n / req;
    std::uint64_t sum[4] = {0, 0, 0, 0}, count = 0;
    for (size_t i = from; i < to; ++i) {
      // Adding sums keeps the fractions: 2 pixels summing to 7 and 1 pixel of 5 give 12 / 3 = 4,
      // while the truncated average 3 would give 11 / 3 = 3.
      for (int c = 0; c < 4; ++c) sum[c] += leaves[i].sum[c];
      count += leaves[i].pixels;
    }
    if (!count) continue;
    palette[g] = RGBQUAD{BYTE(sum[0] / count), BYTE(sum[1] / count), BYTE(sum[2] / count), BYTE(sum[3] / count)};
  }
}
