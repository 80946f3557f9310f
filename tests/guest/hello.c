/* A small freestanding guest program: a checksum over a table in .data. */
static const unsigned short table[8] = {1, 2, 3, 5, 8, 13, 21, 34};
unsigned int hello_sum;

int main(void) {
  unsigned int sum = 0;
  for (int i = 0; i < 8; i++) sum = sum * 31u + table[i];
  hello_sum = sum;
  return (int)sum;
}
