import { useProfileStore } from '../stores/profileStore';
import { ProfileEditor } from './ProfileEditor';
import { ProfileList } from './ProfileList';

/** The profiles view: the list, or the editor while a profile is open (rebuilt for another profile). */
export function ProfilesView() {
  const editing = useProfileStore((state) => state.editingProfile);
  return editing ? <ProfileEditor key={editing.id} profile={editing} /> : <ProfileList />;
}
