/* Loaded and let go by the resident-page tests: sixteen read-only pages, each
   starting with its own number, a table of pointers into them that the
   loader fills in when it loads the library, and four writable pages as the
   file holds them until written. */
#define PAGE_COUNT 16

__attribute__((aligned(4096))) const unsigned char page_blob[PAGE_COUNT][4096] = {
    {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {10}, {11}, {12}, {13}, {14}, {15}, {16}};

const unsigned char* const page_starts[PAGE_COUNT] = {
    page_blob[0], page_blob[1], page_blob[2],  page_blob[3],  page_blob[4],  page_blob[5],  page_blob[6],  page_blob[7],
    page_blob[8], page_blob[9], page_blob[10], page_blob[11], page_blob[12], page_blob[13], page_blob[14], page_blob[15]};

__attribute__((aligned(4096))) unsigned char page_data[4][4096] = {{21}, {22}, {23}, {24}};
