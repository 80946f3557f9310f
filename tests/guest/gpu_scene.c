/* A freestanding guest program that draws a small scene the way a game
 * does: GPU reset by GP1, a 4-bit texture uploaded by GP0 A0 and a DMA
 * channel 2 block transfer, its CLUT by GP0 words, the draw state E1-E6,
 * and an ordering table of primitives sent by DMA channel 2 in linked-list
 * mode; then a 16 x 8 readback through GPUREAD into `readback`. */
typedef unsigned int u32;

#define REG(a) (*(volatile u32*)(a))
#define GP0 REG(0x1F801810)
#define GP1 REG(0x1F801814)
#define GPUREAD REG(0x1F801810)
#define MADR2 REG(0x1F8010A0)
#define BCR2 REG(0x1F8010A4)
#define CHCR2 REG(0x1F8010A8)
#define DPCR REG(0x1F8010F0)

#define XY(x, y) ((((u32)(y)&0x7FF) << 16) | ((u32)(x)&0x7FF))
#define CLUT (480u << 22)                  /* CLUT at (0, 480) */
#define PAGE ((8u | (0u << 7)) << 16)      /* page x 512, 4-bit */

u32 texture[32];  /* 16 x 16 texels, 4 bits each: 4 halfwords a row */
u32 packets[512];
u32 readback[64];

static u32 used;

/* Appends a packet of n words to the list; returns its first word. */
static u32* packet(u32 n) {
  u32* p = &packets[used];
  u32 next = (u32)&packets[used + n + 1] & 0xFFFFFF;
  p[0] = (n << 24) | next;
  used += n + 1;
  return p + 1;
}

static void end_list(void) {
  u32* p = &packets[used];
  p[0] = 0x00FFFFFF;
  used++;
}

static void wait_dma(void) {
  while (CHCR2 & 0x01000000) {
  }
}

static void tri(u32 op, int x0, int y0, int x1, int y1, int x2, int y2) {
  u32* p = packet(4);
  p[0] = op, p[1] = XY(x0, y0), p[2] = XY(x1, y1), p[3] = XY(x2, y2);
}

int main(void) {
  GP1 = 0x00000000;
  GP1 = 0x03000000;
  GP1 = 0x08000001; /* 320 x 240 */
  GP1 = 0x05000000;
  DPCR = DPCR | 0x800;

  /* Texture: texel (u, v) = (u + v) & 15, by DMA in two blocks of 16 words. */
  for (int v = 0; v < 16; v++)
    for (int h = 0; h < 2; h++) {
      u32 w = 0;
      for (int t = 0; t < 8; t++) w |= (u32)((h * 8 + t + v) & 15) << (4 * t);
      texture[v * 2 + h] = w;
    }
  GP1 = 0x04000002;
  GP0 = 0xA0000000;
  GP0 = XY(512, 0);
  GP0 = 0x00100004;
  MADR2 = (u32)texture;
  BCR2 = 0x00020010;
  CHCR2 = 0x01000201;
  wait_dma();
  /* CLUT: 16 colours, the odd ones semi-transparent (bit 15). */
  GP0 = 0xA0000000;
  GP0 = XY(0, 480);
  GP0 = 0x00010010;
  for (u32 i = 0; i < 8; i++) {
    u32 a = (i * 2) * 0x0421u + 0x0010u, b = ((i * 2 + 1) * 0x0843u) | 0x8000u;
    GP0 = (a & 0xFFFF) | (b << 16);
  }

  GP0 = 0xE1000000 | 8u | (1u << 9) | (1u << 10);
  GP0 = 0xE2000000;
  GP0 = 0xE3000000;
  GP0 = 0xE4000000 | (239u << 10) | 319u;
  GP0 = 0xE5000000 | (4u << 11) | 2u; /* offset (2, 4) */
  GP0 = 0xE6000000;

  u32* p;
  p = packet(3); /* fill the background */
  p[0] = 0x02201008, p[1] = XY(0, 0), p[2] = 0x00F00140;
  tri(0x20FF0000, 10, 10, 60, 12, 20, 50);
  p = packet(6); /* Gouraud triangle */
  p[0] = 0x300000FF, p[1] = XY(70, 10), p[2] = 0x0000FF00, p[3] = XY(130, 20), p[4] = 0x00FF0000, p[5] = XY(90, 60);
  p = packet(5); /* flat quad */
  p[0] = 0x2800FFFF, p[1] = XY(140, 10), p[2] = XY(190, 14), p[3] = XY(136, 50), p[4] = XY(194, 56);
  p = packet(8); /* Gouraud quad */
  p[0] = 0x38FF00FF, p[1] = XY(200, 10), p[2] = 0x0000FFFF, p[3] = XY(250, 10), p[4] = 0x00FFFF00, p[5] = XY(200, 60),
  p[6] = 0x00808080, p[7] = XY(260, 70);
  p = packet(7); /* textured triangle */
  p[0] = 0x24808080, p[1] = XY(10, 70), p[2] = CLUT | 0x0000, p[3] = XY(60, 70), p[4] = PAGE | 0x000F,
  p[5] = XY(10, 120), p[6] = 0x0F00;
  p = packet(9); /* textured quad as a sprite */
  p[0] = 0x2C808080, p[1] = XY(70, 70), p[2] = CLUT, p[3] = XY(86, 70), p[4] = PAGE | 0x0010, p[5] = XY(70, 86),
  p[6] = 0x1000, p[7] = XY(86, 86), p[8] = 0x1010;
  p = packet(12); /* Gouraud-textured quad, semi-transparent */
  p[0] = 0x3E4080FF, p[1] = XY(100, 70), p[2] = CLUT, p[3] = 0x00FF8040, p[4] = XY(150, 75), p[5] = PAGE | (1u << 21) | 0x000F,
  p[6] = 0x0040FF80, p[7] = XY(95, 120), p[8] = 0x0F00, p[9] = 0x00808080, p[10] = XY(155, 125), p[11] = 0x0F0F;
  p = packet(2); /* mask: set bit 15 from here on */
  p[0] = 0xE6000001, p[1] = 0;
  p = packet(5); /* semi-transparent axis quad: one rectangle */
  p[0] = 0x2A0000FF, p[1] = XY(40, 20), p[2] = XY(120, 20), p[3] = XY(40, 40), p[4] = XY(120, 40);
  p = packet(2);
  p[0] = 0xE6000000, p[1] = 0;
  p = packet(4); /* sprite of any size, 8 x 8, 16 x 16, a dot */
  p[0] = 0x64808080, p[1] = XY(170, 70), p[2] = CLUT | 0x0000, p[3] = 0x00180020;
  p = packet(3);
  p[0] = 0x74808080, p[1] = XY(210, 70), p[2] = CLUT | 0x0404;
  p = packet(3);
  p[0] = 0x7C808080, p[1] = XY(230, 70), p[2] = CLUT;
  p = packet(2);
  p[0] = 0x6800FF00, p[1] = XY(250, 100);
  p = packet(3);
  p[0] = 0x6C808080, p[1] = XY(252, 100), p[2] = CLUT | 0x0303;
  p = packet(3);
  p[0] = 0x78FFFF00, p[1] = XY(270, 70);
  p = packet(3);
  p[0] = 0x7000FFFF, p[1] = XY(290, 70);
  p = packet(3); /* lines */
  p[0] = 0x40FFFFFF, p[1] = XY(10, 140), p[2] = XY(300, 160);
  p = packet(4);
  p[0] = 0x50FF0000, p[1] = XY(10, 170), p[2] = 0x000000FF, p[3] = XY(300, 150);
  p = packet(5); /* flat poly-line */
  p[0] = 0x4800FF00, p[1] = XY(20, 180), p[2] = XY(80, 200), p[3] = XY(140, 180), p[4] = 0x55555555;
  p = packet(7); /* shaded poly-line */
  p[0] = 0x58FF0000, p[1] = XY(160, 180), p[2] = 0x0000FF00, p[3] = XY(220, 210), p[4] = 0x000000FF, p[5] = XY(280, 180),
  p[6] = 0x55555555;
  tri(0x20FFFFFF, -600, 200, 500, 200, -600, 230); /* 1100 wide: dropped */
  p = packet(4); /* copy the top-left corner below */
  p[0] = 0x80000000, p[1] = XY(0, 0), p[2] = XY(0, 250), p[3] = 0x00400080;
  end_list();

  MADR2 = (u32)packets;
  BCR2 = 0;
  CHCR2 = 0x01000401;
  wait_dma();

  GP0 = 0xC0000000;
  GP0 = XY(40, 20);
  GP0 = 0x00080010;
  for (u32 i = 0; i < 64; i++) readback[i] = GPUREAD;
  return (int)used;
}
