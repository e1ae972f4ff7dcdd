// The designer's names the engine's datasets share in form data: the
// settings every one of them has and its events. A dataset's own published
// table puts its own names between the two.
#pragma once
#include "platform/classes/TypInfo.h"
#include "platform/data/DBTables.h"

template <typename D>
void PublishDataSetSettings(TPublishedBuilder<D>& p) {
  p.Bool("Active", &D::GetActive, &D::SetActive, false)
      .Bool("AutoCalcFields", &D::GetAutoCalcFields, &D::SetAutoCalcFields, true)
      .Str("Filter", &D::GetFilter, &D::SetFilter)
      .Bool("Filtered", &D::GetFiltered, &D::SetFiltered, false)
      .Str("DatabaseName", &D::GetDatabaseName, &D::SetDatabaseName)
      .Str("SessionName", &D::GetSessionName, &D::SetSessionName);
}

template <typename D>
void PublishDataSetEvents(TPublishedBuilder<D>& p) {
  p.Event("BeforeOpen", &D::BeforeOpen)
      .Event("AfterOpen", &D::AfterOpen)
      .Event("BeforeClose", &D::BeforeClose)
      .Event("AfterClose", &D::AfterClose)
      .Event("BeforeInsert", &D::BeforeInsert)
      .Event("AfterInsert", &D::AfterInsert)
      .Event("BeforeEdit", &D::BeforeEdit)
      .Event("AfterEdit", &D::AfterEdit)
      .Event("BeforePost", &D::BeforePost)
      .Event("AfterPost", &D::AfterPost)
      .Event("BeforeCancel", &D::BeforeCancel)
      .Event("AfterCancel", &D::AfterCancel)
      .Event("BeforeDelete", &D::BeforeDelete)
      .Event("AfterDelete", &D::AfterDelete)
      .Event("BeforeScroll", &D::BeforeScroll)
      .Event("AfterScroll", &D::AfterScroll)
      .Event("OnCalcFields", &D::OnCalcFields)
      .Event("OnNewRecord", &D::OnNewRecord)
      .Event("OnFilterRecord", &D::GetOnFilterRecord, &D::SetOnFilterRecord);
}
