#!/usr/bin/python3
"""Writes src/core/data/namemodel.bin: the character and pair frequencies the
garble repair weighs names with.

Sources (Debian packages, needed only to regenerate; the .bin is committed):
  unicode-data       Unihan: kHanyuPinlu character counts of modern Chinese
                     text, kIICore (characters in common use in East Asia)
  libopencc-data     STPhrases (simplified phrases and their traditional
  + opencc           forms), read with opencc_dict
  mecab-ipadic       the IPA dictionary's words (Japanese)
  wngerman wfrench wspanish wportuguese witalian wpolish wnorwegian wswedish
  wdanish wamerican wdutch wcatalan hunspell-tr hunspell-cs hunspell-hu
  hunspell-gl hunspell-sk
                     words of European languages (Latin letters)
  hunspell-ru wukrainian wbulgarian hunspell-be hunspell-el hunspell-ko
                     words in Cyrillic, Greek and Hangul, so that names
                     garbled from their code pages read as what they are
Some languages are kept out on purpose, so that the repair can be measured
on languages the model never saw.
One word of every four (by CRC-32) is held out of the model so that the
repair can be measured on words it has not seen; make_repair_sample.py and
the bench use that split (heldOut below).

Format (little-endian):
  "NSLM" u32 version=1 u32 nChars u32 nPairs
  nChars x u32 code point (ascending)
  nChars x u8 unigram cost      (-ln p, in units of 1/8 nat, capped at 255)
  nChars x u8 back-off cost     (-ln alpha(a), same units)
  nPairs x u32 key = index(a) << 16 | index(b) (ascending)
  nPairs x u8 pair cost         (-ln p(b|a), same units)
Latin letters are folded to lower case.
"""
import bz2, collections, unicodedata, glob, math, os, re, struct, subprocess, sys, tempfile, zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src', 'core', 'data', 'namemodel.bin')
UNIT = 8.0
DISCOUNT = 0.75

def held_out(word):
    return zlib.crc32(word.encode('utf-8')) % 4 == 0

def is_cjk_letter(c):
    o = ord(c)
    return (0x3040 <= o <= 0x30FF) or (0x3400 <= o <= 0x4DBF) or (0x4E00 <= o <= 0x9FFF) \
        or (0xF900 <= o <= 0xFAFF) or (0x20000 <= o <= 0x2FFFF) or o in (0x3005, 0x3006, 0x3007)

def opencc_pairs(name):
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, 'x.txt')
        subprocess.run(['opencc_dict', '-i', '/usr/share/opencc/%s.ocd2' % name, '-o', out,
                        '-f', 'ocd2', '-t', 'text'], check=True)
        with open(out, encoding='utf-8') as f:
            return [line.rstrip('\n').split('\t') for line in f if '\t' in line]

def chinese_words():
    """(simplified, [traditional forms]) of the phrase dictionary."""
    return [(k, v.split(' ')) for k, v in opencc_pairs('STPhrases')]

def japanese_words():
    words = set()
    for path in sorted(glob.glob('/usr/share/mecab/dic/ipadic/*.csv')):
        with open(path, encoding='euc_jp', errors='replace') as f:
            for line in f:
                w = line.split(',', 1)[0]
                if w and all(is_cjk_letter(c) for c in w):
                    words.add(w)
    return sorted(words)

WORD_LISTS = ['ngerman', 'french', 'spanish', 'portuguese', 'italian', 'polish', 'bokmaal', 'nynorsk',
              'swedish', 'danish', 'american-english', 'dutch', 'catalan']
HUNSPELL = ['tr_TR', 'cs_CZ', 'hu_HU', 'gl_ES', 'sk_SK']
# Other alphabets, each weighed as a script of its own.
OTHER_SCRIPTS = {'cyrillic': (['ukrainian', 'bulgarian'], ['ru_RU', 'be_BY']),
                 'greek': ([], ['el_GR']),
                 'hangul': ([], ['ko_KR'])}

def european_words(word_lists=None, hunspell=None):
    word_lists = WORD_LISTS if word_lists is None else word_lists
    hunspell = HUNSPELL if hunspell is None else hunspell
    words = []
    for name in word_lists:
        path = '/usr/share/dict/' + name
        if os.path.exists(path):
            with open(path, 'rb') as f:
                data = f.read()
            try:
                text = data.decode('utf-8')
            except UnicodeDecodeError:  # the Norwegian and Swedish lists are Latin-1
                text = data.decode('latin-1')
            words += [w.strip() for w in text.split('\n') if w.strip()]
    for name in hunspell:
        path = '/usr/share/hunspell/%s.dic' % name
        if os.path.exists(path):
            enc = 'utf-8'
            with open(path.replace('.dic', '.aff'), 'rb') as a:
                m = re.search(rb'^SET\s+(\S+)', a.read(), re.M)
                if m:
                    enc = m.group(1).decode()
            with open(path, encoding=enc, errors='replace') as f:
                next(f)
                words += [w.split('/')[0].strip() for w in f if w.strip()]
    # The Korean dictionary is written in jamo.
    return [unicodedata.normalize('NFC', w) for w in words]

def pinlu_counts():
    counts = {}
    with bz2.open('/usr/share/unicode/Unihan_Readings.txt.bz2', 'rt', encoding='utf-8') as f:
        for line in f:
            if '\tkHanyuPinlu\t' in line:
                cp, _, value = line.rstrip('\n').split('\t')
                counts[chr(int(cp[2:], 16))] = sum(int(n) for n in re.findall(r'\((\d+)\)', value))
    return counts

def iicore():
    chars = set()
    with bz2.open('/usr/share/unicode/Unihan_IRGSources.txt.bz2', 'rt', encoding='utf-8') as f:
        for line in f:
            if '\tkIICore\t' in line:
                chars.add(chr(int(line.split('\t')[0][2:], 16)))
    return chars

class Counts:
    def __init__(self):
        self.uni = collections.Counter()
        self.pair = collections.Counter()

    def add(self, word, weight=1):
        for i, c in enumerate(word):
            self.uni[c] += weight
            if i:
                self.pair[(word[i - 1], c)] += weight

def cost(p):
    return min(255, max(0, int(round(-math.log(p) * UNIT))))

def main():
    cjk = Counts()
    simplified_to_traditional = {}
    for s, ts in chinese_words():
        if held_out(s):
            continue
        cjk.add(s)
        for t in ts:
            cjk.add(t)
    for s, ts in opencc_pairs('STCharacters'):
        simplified_to_traditional.setdefault(s, ts.split(' ')[0])
    jp = Counts()
    for w in japanese_words():
        if not held_out(w):
            jp.add(w)
    lat = Counts()
    for w in european_words():
        if not held_out(w):
            lat.add(w.lower())
    others = []
    for lists, dicts in OTHER_SCRIPTS.values():
        counts = Counts()
        for w in european_words(lists, dicts):
            if not held_out(w):
                counts.add(w.lower())
        others.append(counts)

    # Character probabilities: Chinese from counts of real text (the phrase
    # dictionary only fills in characters the counts lack), Japanese and
    # Latin from their word lists; the three weigh equally.
    pinlu = pinlu_counts()
    for s, t in simplified_to_traditional.items():
        if s in pinlu and t not in pinlu:
            pinlu[t] = pinlu[s]
    total_pinlu = sum(pinlu.values())
    total_cjk = sum(cjk.uni.values())
    total_jp = sum(jp.uni.values())
    total_lat = sum(lat.uni.values())
    core = iicore()
    chars = set(pinlu) | set(cjk.uni) | set(jp.uni) | set(lat.uni) | core
    for counts in others:
        chars |= set(counts.uni)
    p = {}
    floor = 0.3 / 30000  # a character in common use that no count covers
    for c in chars:
        zh = 0.8 * pinlu.get(c, 0) / total_pinlu + 0.2 * cjk.uni.get(c, 0) / total_cjk
        if c in core:
            zh = max(zh, floor)
        p[c] = zh / 3 + jp.uni.get(c, 0) / total_jp / 3 + lat.uni.get(c, 0) / total_lat / 3
        for counts in others:
            p[c] += counts.uni.get(c, 0) / sum(counts.uni.values()) / 3
    vocab = sorted(chars, key=ord)
    assert len(vocab) < 65536
    index = {c: i for i, c in enumerate(vocab)}

    # Pairs: absolutely discounted counts, backing off to the character
    # probabilities; each source's pairs are its own.
    pair_cost = {}
    backoff = {}
    for counts in [cjk, jp, lat] + others:
        following = collections.Counter()
        kinds = collections.Counter()
        for (a, b), n in counts.pair.items():
            following[a] += n
            kinds[a] += 1
        for (a, b), n in counts.pair.items():
            alpha = DISCOUNT * kinds[a] / following[a]
            pb = (n - DISCOUNT) / following[a] + alpha * p[b]
            key = (index[a], index[b])
            pair_cost[key] = min(pair_cost.get(key, 255), cost(pb))
        for a in following:
            alpha = DISCOUNT * kinds[a] / following[a]
            backoff[a] = min(backoff.get(a, 255), cost(alpha))
    keys = sorted(pair_cost)
    with open(OUT, 'wb') as f:
        f.write(b'NSLM' + struct.pack('<III', 1, len(vocab), len(keys)))
        f.write(struct.pack('<%dI' % len(vocab), *(ord(c) for c in vocab)))
        f.write(bytes(cost(p[c]) if p[c] > 0 else 255 for c in vocab))
        f.write(bytes(backoff.get(c, 0) for c in vocab))
        f.write(struct.pack('<%dI' % len(keys), *((a << 16) | b for a, b in keys)))
        f.write(bytes(pair_cost[k] for k in keys))
    print('wrote %s: %d characters, %d pairs, %d bytes' % (OUT, len(vocab), len(keys), os.path.getsize(OUT)))

if __name__ == '__main__':
    main()
