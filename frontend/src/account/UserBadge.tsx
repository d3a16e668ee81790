import { displayNameOf, initialOf, useAuthStore } from '../cloud/authStore';

/** The signed-in user's round badge at the foot of the rail. */
export function UserBadge({ onOpen }: { onOpen: () => void }) {
  const user = useAuthStore((s) => s.user);
  if (!user) return null;
  const title = displayNameOf(user) || user.email;
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      onClick={onOpen}
      className="flex size-9 items-center justify-center rounded-full bg-accent text-sm font-semibold text-white hover:bg-accent-hover"
    >
      {initialOf(user)}
    </button>
  );
}
