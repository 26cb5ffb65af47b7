// The least a started program can cost: it exits at once. The runner benchmark
// starts it beside the tool to show the floor of a call.
int main(void) {
    return 0;
}
