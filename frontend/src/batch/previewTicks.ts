// Where the save dialog's small preview puts grid lines and labels: `first`
// and every step after it up to `last`. A step too small for the drawing is
// widened to a whole multiple of itself so at most `limit` ticks come out: a
// tiny step otherwise runs the loop millions of times, or for ever once adding
// it no longer changes the value.
export function previewTicks(first: number, last: number, step: number, limit = 100): number[] {
  if (!(step > 0) || !Number.isFinite(first) || !Number.isFinite(last) || last < first) return [];
  const count = Math.floor((last - first) / step) + 1;
  const stride = step * Math.max(1, Math.ceil(count / limit));
  const ticks: number[] = [];
  for (let i = 0; ticks.length < limit; i++) {
    const value = first + i * stride;
    if (value > last) break;
    ticks.push(value);
  }
  return ticks;
}
