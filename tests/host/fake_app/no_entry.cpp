// An app library without the entry point, for the host's failure path.
extern "C" __attribute__((visibility("default"))) int orvello_not_the_entry_point()
{
    return 0;
}
