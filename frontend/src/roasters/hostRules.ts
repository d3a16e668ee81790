// The address rules of the roaster form: what the operator types is trimmed of
// a scheme and trailing slashes, then must be an IPv4 address or a host name.

export function normalizeHost(input: string): string {
  return input
    .trim()
    .replace(/^https?:\/\//i, '')
    .replace(/\/+$/, '');
}

const IPV4_SHAPE = /^\d{1,3}(\.\d{1,3}){3}$/;
const HOST_LABEL = /^[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?$/;

/** Empty is valid (no address); four dotted groups must each be 0–255; else dot-joined labels. */
export function isValidHost(host: string): boolean {
  if (host === '') return true;
  if (IPV4_SHAPE.test(host)) return host.split('.').every((group) => Number(group) <= 255);
  return host.split('.').every((label) => HOST_LABEL.test(label));
}
