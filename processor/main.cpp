// Entry of the processor (being written).
int main() { return 0; }
