// Line breaking of the summary panel's texts. A line may end only between
// grapheme clusters, so a Thai vowel sign or tone mark never begins a line;
// it ends at a word boundary (a space, or a Thai word boundary from the
// platform's segmenter) when one lies in the line's second half, else
// between two clusters.

type Measure = Pick<CanvasRenderingContext2D, 'measureText'>;

/** How a text divides: its grapheme clusters and the offsets where words meet. */
export interface TextBreaks {
  clusters(text: string): string[];
  wordBoundaries(text: string): Set<number>;
}

const segmenterOf = (granularity: 'grapheme' | 'word') =>
  typeof Intl.Segmenter === 'function' ? new Intl.Segmenter('th', { granularity }) : undefined;

// A base character with the marks that follow it (Thai vowel signs above and
// below, tone marks; SARA AM is a spacing mark of the cluster before it).
const clusterPattern = /\P{M}[\p{M}\u0E33\u0EB3]*|[\p{M}\u0E33\u0EB3]+/gsu;

/** Without a segmenter: clusters from mark classes, words meet at white space. */
export const plainBreaks: TextBreaks = {
  clusters: (text) => text.match(clusterPattern) ?? [],
  wordBoundaries(text) {
    const at = new Set<number>();
    for (const m of text.matchAll(/\s+/g)) at.add(m.index).add(m.index + m[0].length);
    return at;
  },
};

/** The platform's segmenter (Thai dictionary word breaks) where there is one. */
export function platformBreaks(): TextBreaks {
  const graphemes = segmenterOf('grapheme');
  const words = segmenterOf('word');
  if (!graphemes || !words) return plainBreaks;
  return {
    clusters: (text) => Array.from(graphemes.segment(text), (s) => s.segment),
    wordBoundaries(text) {
      const at = new Set<number>();
      for (const s of words.segment(text)) at.add(s.index).add(s.index + s.segment.length);
      return at;
    },
  };
}

const isSpace = (s: string) => /^\s+$/.test(s);

/** Lines of the text within the width, measured with the context's current font. */
export function wrapText(context: Measure, text: string, maxWidth: number, breaks: TextBreaks = platformBreaks()): string[] {
  const boundaries = breaks.wordBoundaries(text);
  const lines: string[] = [];
  let start = 0; // offset in `text` where the current line begins
  let line = '';
  let at = 0; // offset of the cluster being placed
  const startAfterSpaces = (from: number) => {
    const rest = text.slice(from, at);
    const kept = rest.replace(/^\s+/, '');
    start = from + rest.length - kept.length;
    return kept;
  };
  for (const cluster of breaks.clusters(text)) {
    if (line !== '' && context.measureText(line + cluster).width > maxWidth) {
      const end = start + line.length;
      const wordStarts = boundaries.has(end) && !isSpace(cluster);
      let cut = -1;
      if (!wordStarts) {
        for (let b = end - 1; b > start; b--) {
          if (boundaries.has(b)) {
            cut = b;
            break;
          }
        }
        if (cut - start <= line.length / 2) cut = -1;
      }
      if (cut > 0) {
        lines.push(text.slice(start, cut).trimEnd());
        line = startAfterSpaces(cut);
      } else {
        lines.push(line);
        line = '';
        start = at;
      }
      if (line === '' && isSpace(cluster)) {
        at += cluster.length;
        start = at;
        continue;
      }
    }
    line += cluster;
    at += cluster.length;
  }
  lines.push(line);
  return lines;
}
