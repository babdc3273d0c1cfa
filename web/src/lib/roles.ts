// Roles and the permissions each grants. An unknown role counts as a plain user.
export type Role = "user" | "moderator" | "admin" | "owner";

const MODERATOR = [
  "reports.handle",
  "users.search",
  "users.sanction",
  "users.lift",
  "content.moderate",
  "content.viewHidden",
  "chat.blocklist",
  "trust.view",
  "bids.moderate",
  "strikes.decide",
  "barcodes.moderate",
  "releases.manage",
  "tournaments.manage",
  "fakes.review",
] as const;
const ADMIN = [
  ...MODERATOR,
  "users.viewPrivate",
  "users.correctDob",
  "reports.viewStaff",
  "roles.moderator",
  "deals.cancel",
  "catalog.manage",
  "spots.manage",
  "announcements.manage",
  "support.manage",
  "audit.view",
  "audit.undo",
  "local.manage",
  "content.viewAll",
] as const;
const OWNER = [...ADMIN, "roles.admin"] as const;

export type Permission = (typeof OWNER)[number];

const PERMISSIONS: Record<Role, ReadonlySet<string>> = {
  user: new Set(),
  moderator: new Set(MODERATOR),
  admin: new Set(ADMIN),
  owner: new Set(OWNER),
};

export function asRole(value: unknown): Role {
  return value === "moderator" || value === "admin" || value === "owner" ? value : "user";
}

export function isStaff(role: unknown): boolean {
  return asRole(role) !== "user";
}

export function can(role: unknown, permission: Permission): boolean {
  return PERMISSIONS[asRole(role)].has(permission);
}

/** "Admin" in the interface means being allowed to read the audit log. */
export function isAdmin(role: unknown): boolean {
  return can(role, "audit.view");
}

/**
 * Whether a staff member holding `actor` may move another user from `from` to `to`. Nobody
 * changes an owner or makes one; anything that touches the admin role needs `roles.admin`.
 */
export function canChangeRole(actor: unknown, from: unknown, to: unknown): boolean {
  const a = asRole(actor);
  const f = asRole(from);
  const t = asRole(to);
  if (f === "owner" || t === "owner") return false;
  if (a === f) return can(a, a === "admin" ? "roles.admin" : "roles.moderator");
  return can(a, f === "admin" || t === "admin" ? "roles.admin" : "roles.moderator");
}
