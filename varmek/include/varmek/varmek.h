/* The template generator: turns a grey picture into a dot pattern whose local
 * dot density follows the grey levels. Level 0 gives no dots, level 255 a dot
 * at every pixel, and the density rises with the level in between.
 *
 * Pictures are one byte per pixel, `width` bytes per row, `lines` rows.
 * Masks are packed with the first pixel in the most significant bits and
 * rows following each other without padding:
 *   1 bit:  width / 8 bytes per row, width a multiple of 8;
 *   2 bits: width / 4 bytes per row, width a multiple of 4, four levels 0..3.
 * Every function returns non-zero on success and 0 on failure; a generator
 * refuses null pointers, a width that is not positive or not a whole number
 * of mask bytes, and a negative line count, and then writes nothing. */
#ifndef VARMEK_VARMEK_H
#define VARMEK_VARMEK_H

#include <stdint.h>

#define VARMEK_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the generator ready; call before each generation. */
VARMEK_API int VARMEK_Init(void);
/* Ends a generation; 0 when there was no matching VARMEK_Init. */
VARMEK_API int VARMEK_UnInit(void);
/* Fills lines x width / 8 bytes of mask. */
VARMEK_API int VARMEK_GetImageTempateData_1Bit(const uint8_t* picture, uint8_t* mask, int width, int lines);
/* Fills lines x width / 4 bytes of mask. */
VARMEK_API int VARMEK_GetImageTempateData_2Bit(const uint8_t* picture, uint8_t* mask, int width, int lines);

#ifdef __cplusplus
}
#endif

#endif
