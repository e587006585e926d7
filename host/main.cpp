// The desktop host program; filled by the host work.
int main() { return 0; }
