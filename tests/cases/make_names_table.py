#!/usr/bin/env python3
"""Writes the table of names that every front end's tests read (names.tsv, beside this file) from a
second reading of the rule, made of Python's own codecs and unicodedata: each stored name beside
what each screen shows of it. After adding a case: python3 make_names_table.py > names.tsv
Columns are text with escapes: \\xHH a byte, \\u{H...} a code point, \\\\ a backslash."""
import unicodedata, sys
W1252_UNDEF = {0x81,0x8d,0x8f,0x90,0x9d}
def dec1252(b):
    return ''.join(chr(x) if x in W1252_UNDEF else bytes([x]).decode('cp1252') for x in b)
LEADS932 = set([*range(0x81, 0xA0), *range(0xE0, 0xFD)])
def dec932(b):
    # Python's mappings; an unmapped pair, or a first byte alone, is one U+FFFD, and a second
    # byte that is ASCII stays a character of its own.
    out, i = '', 0
    while i < len(b):
        x = b[i]
        if x < 0x80: out += chr(x); i += 1; continue
        if x not in LEADS932:
            try: out += bytes([x]).decode('cp932')
            except UnicodeDecodeError: out += '\ufffd'
            i += 1; continue
        if i + 1 < len(b):
            try:
                out += b[i:i+2].decode('cp932'); i += 2; continue
            except UnicodeDecodeError: pass
        out += '\ufffd'
        i += 2 if i + 1 < len(b) and b[i+1] >= 0x80 else 1
    return out
def name_text(b, cp):
    try: return b.decode('utf-8')
    except UnicodeDecodeError: pass
    if len(b) == 98:
        for cut in (1,2,3):
            try:
                t = b[:-cut].decode('utf-8')
                # the cut part must be a valid start
                try: b[-cut:].decode('utf-8'); ok=False
                except UnicodeDecodeError as e: ok = e.reason=='unexpected end of data'
                if ok: return t
            except UnicodeDecodeError: pass
    return dec1252(b) if cp==1252 else dec932(b)
def ctrl(c): o=ord(c); return o<0x20 or 0x7f<=o<=0x9f
def terminal(t, enc):
    out=b''
    for c in t:
        if ctrl(c): out+=b'?'; continue
        if enc=='utf-8': out+=c.encode(); continue
        try:
            e=c.encode(enc)
            if any(0x80<=x<=0x9f for x in e): out+=b'?'
            else: out+=e
        except UnicodeEncodeError: out+=b'?'
    return out
BLANK={0x115f,0x1160,0x3164,0xffa0,0x2800,0x34f}
def left_out(c):
    o=ord(c)
    return ctrl(c) or unicodedata.category(c)=='Cf' or (0xfdd0<=o<=0xfdef) or (o&0xfffe)==0xfffe or o in BLANK
def vs(c): o=ord(c); return 0xfe00<=o<=0xfe0f or 0xe0100<=o<=0xe01ef
def space(c): return c in '\t\n\v\f\r\u2028\u2029'
def joiner(c): return c in '\u200c\u200d'
def visible(c): return c!=' ' and not space(c) and not left_out(c) and not vs(c) and not joiner(c)
def shown(t):
    out=''
    for i,c in enumerate(t):
        last=out[-1] if out else ''
        if space(c): out+=' '
        elif joiner(c):
            if last and (visible(last) or vs(last)) and i+1<len(t) and visible(t[i+1]): out+=c
        elif vs(c):
            if last and visible(last): out+=c
        elif not left_out(c): out+=c
    return out
import re
DEV=re.compile(r'^(con|prn|aux|nul|com[0-9\u00b9\u00b2\u00b3]|lpt[0-9\u00b9\u00b2\u00b3]|conin\$|conout\$|clock\$)(?=[ \t\n\v\f\r\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000\ufeff]*(\.|$))', re.I)
WS='\t\n\v\f\r \u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000\ufeff'
LIMIT=255
def trim(n):
    n=n.rstrip(WS+'.\u200c\u200d')
    return n.lstrip(WS+'.\u200c\u200d\ufe00\ufe01\ufe02\ufe03\ufe04\ufe05\ufe06\ufe07\ufe08\ufe09\ufe0a\ufe0b\ufe0c\ufe0d\ufe0e\ufe0f')
def cut(n, room):
    while len(n.encode())>room: n=n[:-1]
    return n
def filename(t, index, prefix=''):
    # the name made safe, cut to fit with the prefix and the extension, trimmed again; the
    # nameless picture's name where nothing that shows is left
    room=LIMIT-len(prefix)-len('.bmp')
    # what the browsers change in a download's name: '%' (Firefox) and '~' (Chromium) as '_',
    # the joiners left out (Chromium), every run of white space one blank (Firefox)
    n=re.sub(r'[\\/:*?"<>|%~]','_',t).replace('\u200c','').replace('\u200d','')
    n=re.sub('['+WS+']+',' ',n)
    n=trim(cut(trim(n), room))
    if not any(visible(c) for c in n): n=''
    n=trim(cut(DEV.sub(r'\1_',n), room))
    return prefix+(n or f'picture-{index}')+'.bmp'
def esc_text(t):
    o=''
    for c in t:
        if c=='\\': o+='\\\\'
        elif ord(c)<0x20 or 0x7f<=ord(c)<=0x9f or unicodedata.category(c) in ('Cf','Mn','Zs','Zl','Zp','Cs','Co','Cn') and c!=' ' or ord(c) in BLANK or vs(c) or ord(c)==0xfffd: o+='\\u{%X}'%ord(c)
        else: o+=c
    return o
def esc_bytes(b):
    o=''
    for x in b:
        if x==0x5c: o+='\\\\'
        elif x<0x20 or x>=0x7f: o+='\\x%02X'%x
        else: o+=chr(x)
    return o
def esc_utf8_bytes(b):
    # terminal output that is UTF-8: shown as text
    return esc_text(b.decode('utf-8'))
cases=[
 ('plain ASCII', b'Plain name 42'),
 ('cafe in Windows-1252', b'caf\xe9'),
 ('cafe in UTF-8', 'café'.encode()),
 ('Fuji-san in Shift_JIS', 'ふじ山'.encode('cp932')),
 ('half-width katakana in Shift_JIS', b'\xb1\xb2\xb3'),
 ('CSI byte before 2J, no UTF-8', b'da\x9b2J'),
 ('UTF-8 whose second byte is the CSI byte', b'\xc3\x9b6n'),
 ('CSI byte before c', b'da\x9bcend'),
 ('a C1 control as UTF-8', b'caf\xc3\xa9\xc2\x9b31m'),
 ('the five bytes Windows-1252 leaves undefined', b'A\x81\x8d\x8f\x90\x9dB'),
 ('a window title', b'\x1b]0;owned\x07'),
 ('its own newline', b'Two\n'),
 ('UTF-8 cut by the read inside its last character', ('日本語'*11).encode()[:98]),
 ('UTF-8 cut short of the read', b'ab\xe2\x82'),
 ('a family joined by zero-width joiners', '👨\u200d👩\u200d👧'.encode()),
 ('joiners at the ends and doubled', 'a\u200d\u200db\u200c'.encode()),
 ('a non-joiner in Persian', 'می\u200cخواهم'.encode()),
 ('a variation selector after its character and at the start', '\ufe0f\u2764\ufe0f'.encode()),
 ('blank-looking characters', 'x\u3164\u115f\u2800\u1160\uffa0\u034fy'.encode()),
 ('a bidirectional override', 'evil\u202egnp.exe'.encode()),
 ('a byte-order mark', b'\xef\xbb\xbfname'),
 ('COM0', b'COM0'), ('LPT0', b'lpt0.txt'), ('CONIN$', b'CONIN$'), ('CONOUT$', b'conout$ .x'), ('CLOCK$', b'CLOCK$'),
 ('a name that is no device', b'console'),
 ('characters that file systems refuse', b'a/b:c*d?e'),
 ('a lone first byte of a pair', b'ab\x82'),
 ('Windows-1252 from 0x80 to 0x9F', bytes(range(0x80, 0xA0))),
 ('Windows-1252 from 0xA0 to 0xFF', bytes(range(0xA0, 0x100))),
 ('empty', b''),
 ('a long name in Windows-1252', b'\x80'*98),
 ('a long name with a blank where it is cut', b'\x80'*83+b' '+b'\x85'*14),
 ('a long name in half-width katakana', bytes(0xB1+i%40 for i in range(98))),
 ('a long name cut among CJK characters', b'\xb1'*74+'日本語'.encode('cp932')*4),
 ('a name that shows nothing', '\u2008\u200c\u2008'.encode()),
 ('a variation selector after a blank', '\u3000\ufe0f'.encode()),
 ('dots and blanks at both ends', b' ..name.. '),
 ('a joiner between two letters', 'a\u200db'.encode()),
 ('a no-break space and a run of blanks', 'nbsp\u00a0x  \u3000y'.encode()),
 ('a per cent sign and a tilde', b'50%off ~1'),
]
cols=['what','stored','utf8_terminal','latin1_terminal','c_locale','japanese_utf8_terminal','console_1252','console_932','page_english','page_japanese','file_english','file_japanese','zip_english','zip_japanese']
# The zip entries (and framix-export's files) of a database of every case, its index first.
def prefix(i): return '%0*d-'%(len(str(len(cases))),i)
print('\t'.join(cols))
for i,(what,b) in enumerate(cases):
    t1=name_text(b,1252); t9=name_text(b,932)
    row=[what, esc_bytes(b),
      esc_utf8_bytes(terminal(t1,'utf-8')), esc_bytes(terminal(t1,'latin-1')), esc_bytes(terminal(t1,'ascii')),
      esc_utf8_bytes(terminal(t9,'utf-8')),
      esc_utf8_bytes(terminal(t1,'utf-8')), esc_utf8_bytes(terminal(t9,'utf-8')),
      esc_text(shown(t1)), esc_text(shown(t9)), esc_text(filename(shown(t1),i)), esc_text(filename(shown(t9),i)),
      esc_text(filename(shown(t1),i,prefix(i))), esc_text(filename(shown(t9),i,prefix(i)))]
    assert all('\t' not in x for x in row)
    print('\t'.join(row))
