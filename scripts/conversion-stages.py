#!/usr/bin/python3
"""Where a create-project run spends its CPU, stage by stage, from perf samples.

    conversion-stages.py QVISTOR REFERENCE_FILE [RUNS]

Runs `QVISTOR create-project REFERENCE_FILE` into a scratch folder RUNS times (3 unless told)
under `perf record` with call stacks, and sorts every sample into the stage its stack shows:
startup, reading, compressing, joining the compressed pieces, copying, down-sampling, writing,
syncing, and first touches of fresh memory (the kernel clearing pages, which on virtual
machines costs more than the copies into them), with who touched that memory. Needs perf
(scripts/bench-deps.sh) and the right to sample the kernel (root, or perf_event_paranoid <= 1);
the machine's load is printed beside the table, since a loaded machine changes the shares.
"""
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile

# A sample goes to the first stage whose pattern one of its frames matches. Fresh memory comes
# first: a page fault inside a copy is the fault's cost, not the copy's.
STAGES = [
    ('first touch of fresh memory (page faults, pages cleared)',
     r'folio_zero_user|clear_page|do_anonymous_page|do_huge_pmd_anonymous_page|handle_mm_fault'),
    ('startup (dynamic loading)', r'_dl_|dl_main|elf_load|bprm_execve'),
    ('compress (LZ4)', r'LZ4_compress'),
    ('join (last sequences of the pieces, join plan)', r'FindLastLz4Sequence|PlanLz4Join|JoinLz4Pieces'),
    ('read (page-cache copies, TIFF decoding)', r'pread|filemap_read|TIFFReader|TIFFRead|_TIFF'),
    ('copy rows into the leaves\' slabs', r'CopyChunk'),
    ('down-sample', r'DownSample|MeanLine|Majority'),
    ('write (records into windows, direct writes)', r'WriteOrQueueRuns|WriteWindow|pwrite|iomap_dio|ext4_file_write'),
    ('sync', r'fsync|fdatasync|SyncTree|SyncPath|ContainerFlusher'),
    ('pack compressed pieces', r'DeliverPiece|FinishPieceBlock'),
    ('metadata, verification, publishing', r'leveldb|MetadataArchive|Verify|Publish|VolumeLibrary|Zip'),
    ('unmapping, threads', r'munmap|BufferPool::Trim|StopWorkers|exit_mmap|do_exit|pthread_create|allocate_stack'),
]
# Who touched the fresh memory, for the first stage.
TOUCHERS = [
    ('compressed pieces packed into chunks', r'DeliverPiece'),
    ('parent pieces being down-sampled into', r'FoldSlab|DownSample'),
    ('records copied into write windows', r'WriteOrQueueRuns'),
    ('slabs (or band buffers) the reads fill', r'pread|TIFF'),
    ('row copies into a worker\'s slab', r'CopyChunk'),
    ('LZ4 output', r'LZ4_compress'),
    ('startup', r'_dl_|dl_main'),
]


def samples(text):
    """Yields each sample's frames (function names, innermost first)."""
    frames = []
    for line in text.splitlines():
        if line and not line[0].isspace():
            if frames:
                yield frames
            frames = []
        elif line.strip():
            parts = line.split()
            if len(parts) >= 2:
                frames.append(parts[1])
    if frames:
        yield frames


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    qvistor, reference = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    if not shutil.which('perf'):
        print('perf is not installed (scripts/bench-deps.sh)', file=sys.stderr)
        return 1
    stages = collections.Counter()
    touchers = collections.Counter()
    total = 0
    scratch = tempfile.mkdtemp(prefix='conversion-stages-')
    try:
        env = dict(os.environ, QVISTOR_HOME=os.path.join(scratch, 'home'))
        for run in range(runs):
            data = os.path.join(scratch, 'perf.data')
            out = os.path.join(scratch, 'out')
            shutil.rmtree(out, ignore_errors=True)
            subprocess.run(['perf', 'record', '-q', '-F', '1500', '--call-graph', 'dwarf,16384', '-e', 'cpu-clock',
                            '-o', data, '--', qvistor, 'create-project', reference, out, 'p'],
                           env=env, stdout=subprocess.DEVNULL, check=True)
            text = subprocess.run(['perf', 'script', '-i', data], capture_output=True, text=True).stdout
            for frames in samples(text):
                total += 1
                joined = ' '.join(frames)
                name = next((n for n, rx in STAGES if re.search(rx, joined)), 'other')
                stages[name] += 1
                if name == STAGES[0][0]:
                    touchers[next((n for n, rx in TOUCHERS if re.search(rx, joined)), 'other')] += 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if total == 0:
        print('perf recorded no samples', file=sys.stderr)
        return 1
    with open('/proc/loadavg') as f:
        load = ' '.join(f.read().split()[:3])
    print('CPU of create-project by stage: %d samples over %d runs; load %s (1, 5, 15 min) on %d cores'
          % (total, runs, load, os.cpu_count()))
    for name, count in stages.most_common():
        print('%6.1f%%  %s' % (100.0 * count / total, name))
        if name == STAGES[0][0]:
            for who, n in touchers.most_common():
                print('          %5.1f%%  %s' % (100.0 * n / total, who))
    return 0


if __name__ == '__main__':
    sys.exit(main())
