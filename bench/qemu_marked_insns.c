/* A qemu TCG plugin that counts the instructions the program's main thread executes between
 * calls of one marker function, as callgrind's --collect-atstart=no with toggles does: each
 * time the instruction at `mark` runs, counting switches on or off.
 *   qemu-arm -plugin libqemu_marked_insns.so,mark=0x<address> -d plugin -D log program
 * prints "marked insns: N" and "marks: M" at exit, then "block 0x<address> <insns>" for every
 * translation block that ran while counting, so the cost can be put down to functions. Only the
 * first thread (vCPU 0 in user mode) is counted: the audio thread's mixing would otherwise fall
 * into the count at random. Counting is by translation block, switched at the block that holds the
 * marker: a block's worth of instructions at each switch is the error, a few dozen in a count of
 * many thousands. Built by scripts/make-emulator.sh against qemu's plugin header. */
#include <inttypes.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <glib.h>
#include <qemu-plugin.h>

QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;

static uint64_t mark;
static bool counting;
static uint64_t counted;
static uint64_t marks;

struct Block {
    uint64_t address;
    uint64_t instructions; /* in the block */
    uint64_t counted;      /* executed while counting */
};
static GPtrArray *blocks;

static void on_block(unsigned int vcpu, void *data) {
    struct Block *block = data;
    if (vcpu == 0 && counting) {
        counted += block->instructions;
        block->counted += block->instructions;
    }
}

static void on_mark(unsigned int vcpu, void *unused) {
    (void)unused;
    if (vcpu != 0)
        return;
    counting = !counting;
    ++marks;
}

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb *tb) {
    (void)id;
    const size_t count = qemu_plugin_tb_n_insns(tb);
    struct Block *block = g_new0(struct Block, 1);
    block->address = qemu_plugin_tb_vaddr(tb);
    block->instructions = count;
    g_ptr_array_add(blocks, block); /* translation happens under qemu's lock */
    qemu_plugin_register_vcpu_tb_exec_cb(tb, on_block, QEMU_PLUGIN_CB_NO_REGS, block);
    for (size_t i = 0; i < count; ++i) {
        struct qemu_plugin_insn *insn = qemu_plugin_tb_get_insn(tb, i);
        if (qemu_plugin_insn_vaddr(insn) == mark)
            qemu_plugin_register_vcpu_insn_exec_cb(insn, on_mark, QEMU_PLUGIN_CB_NO_REGS, NULL);
    }
}

static void on_program_exit(qemu_plugin_id_t id, void *unused) {
    (void)id;
    (void)unused;
    char line[96];
    snprintf(line, sizeof line, "marked insns: %" PRIu64 "\nmarks: %" PRIu64 "\n", counted, marks);
    qemu_plugin_outs(line);
    for (guint i = 0; i < blocks->len; ++i) {
        const struct Block *block = g_ptr_array_index(blocks, i);
        if (!block->counted)
            continue;
        snprintf(line, sizeof line, "block 0x%" PRIx64 " %" PRIu64 "\n", block->address,
                 block->counted);
        qemu_plugin_outs(line);
    }
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info, int argc,
                                           char **argv) {
    (void)info;
    for (int i = 0; i < argc; ++i)
        if (strncmp(argv[i], "mark=", 5) == 0)
            mark = strtoull(argv[i] + 5, NULL, 0);
    if (!mark) {
        fprintf(stderr, "qemu_marked_insns: give the marker's address as mark=0x...\n");
        return -1;
    }
    blocks = g_ptr_array_new();
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
    qemu_plugin_register_atexit_cb(id, on_program_exit, NULL);
    return 0;
}
